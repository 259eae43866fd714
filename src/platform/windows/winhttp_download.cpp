// Model downloads over WinHTTP. Redirects are followed here rather than by
// WinHTTP, so that every address of a chain passes the same rule as the
// first: HTTPS, or a loopback address when the client is limited to those.
// WinHTTP checks certificates and host names itself; nothing here turns that
// off.

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <vector>

#include "platform/http_download.h"
#include "platform/windows/wide_text.h"

namespace pagora {

namespace {

using Clock = std::chrono::steady_clock;

struct InternetClose {
    void operator()(HINTERNET handle) const {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
};
using Internet = std::unique_ptr<void, InternetClose>;

// An address taken apart; `path` holds the path and the query.
struct Address {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;
};

std::optional<Address> crack(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
    if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP) return std::nullopt;
    Address address;
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.port = parts.nPort;
    address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr) address.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.path.empty()) address.path = L"/";
    if (address.host.empty()) return std::nullopt;
    return address;
}

// A host that can only be this machine: an address of 127.0.0.0/8 or ::1,
// written as a literal, so that no name lookup can lead elsewhere.
bool is_loopback_host(const std::wstring& host) {
    if (host == L"[::1]" || host == L"::1") return true;
    if (host.rfind(L"127.", 0) != 0) return false;
    int dots = 0;
    std::size_t digits = 0;
    for (const wchar_t c : host) {
        if (c == L'.') {
            if (digits == 0) return false;
            ++dots;
            digits = 0;
        } else if (c >= L'0' && c <= L'9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0;
}

// The absolute address that a Location header names, seen from `base`.
std::wstring resolve_location(const std::wstring& base, const Address& from, const std::wstring& location) {
    const auto scheme_end = location.find(L"://");
    if (scheme_end != std::wstring::npos && location.find_first_of(L"/?#") > scheme_end) return location;
    const std::wstring scheme = from.secure ? L"https:" : L"http:";
    if (location.rfind(L"//", 0) == 0) return scheme + location;
    const std::wstring origin = base.substr(0, base.find(L'/', base.find(L"://") + 3));
    if (location.rfind(L"/", 0) == 0) return origin + location;
    std::wstring folder = from.path.substr(0, from.path.find_first_of(L"?#"));
    folder = folder.substr(0, folder.rfind(L'/') + 1);
    return origin + folder + location;
}

std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Own words for the failures a download meets most, so that they read the
// same on every system language; the system's text for the rest.
std::string describe(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the server";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection to the server was reset";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server's name could not be resolved";
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_INVALID_CERT: return "the server's certificate could not be verified";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's response could not be read";
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "the address is malformed";
        default: break;
    }
    std::string text = system_message(code, GetModuleHandleW(L"winhttp.dll"));
    if (text.empty()) text = system_message(code);
    if (text.empty()) text = "the transfer failed";
    return text + " (error " + std::to_string(code) + ")";
}

// One transfer: the deadline of the whole and the per-wait limit of the
// stall rule, applied to every blocking step as the smaller of the two.
class Transfer {
public:
    Transfer(const HttpGet& request) : m_request(request), m_deadline(Clock::now() + request.time_limit) {}

    Status run(HttpReceiver& receiver);

private:
    // Sets the request's time-outs for its next wait; false once the
    // deadline has passed.
    bool arm(HINTERNET request);
    Failure network_failure(DWORD code) const;

    const HttpGet& m_request;
    Clock::time_point m_deadline;
    // The last wait was cut to the deadline rather than to the stall limit.
    bool m_deadline_armed = false;
};

bool Transfer::arm(HINTERNET request) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
    if (left.count() <= 0) {
        m_deadline_armed = true;
        return false;
    }
    const auto stall = std::chrono::duration_cast<std::chrono::milliseconds>(m_request.stall_limit);
    m_deadline_armed = left < stall;
    const int wait = static_cast<int>(std::min<long long>(std::min(left, stall).count(), 0x7fffffff));
    return WinHttpSetTimeouts(request, wait, wait, wait, wait) != FALSE;
}

Failure Transfer::network_failure(DWORD code) const {
    // Wine's WinHTTP reports a receive time-out as the socket's own code.
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) {
        if (m_deadline_armed) {
            return fail("network: the transfer took longer than " + std::to_string(m_request.time_limit.count()) +
                        " seconds");
        }
        return fail("network: no bytes received for " + std::to_string(m_request.stall_limit.count()) + " seconds");
    }
    return fail("network: " + describe(code));
}

Status Transfer::run(HttpReceiver& receiver) {
    const std::wstring agent = widen(m_request.user_agent);
    // A client limited to this machine never goes through a proxy.
    const Internet session(WinHttpOpen(agent.empty() ? nullptr : agent.c_str(),
                                       m_request.loopback_only ? WINHTTP_ACCESS_TYPE_NO_PROXY
                                                               : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return network_failure(GetLastError());

    std::wstring url = widen(m_request.url);
    for (int redirects = 0;; ++redirects) {
        const auto address = crack(url);
        if (!address) return fail("network: the address is malformed or not HTTP: " + narrow(url));
        if (m_request.loopback_only ? !is_loopback_host(address->host) : !address->secure) {
            return fail("network: refused to connect to " + narrow(url) +
                        (m_request.loopback_only ? ": only this machine's loopback addresses are allowed"
                                                 : ": only HTTPS is allowed"));
        }
        const Internet connection(WinHttpConnect(session.get(), address->host.c_str(), address->port, 0));
        if (!connection) return network_failure(GetLastError());
        const Internet request(WinHttpOpenRequest(connection.get(), L"GET", address->path.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  address->secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request) return network_failure(GetLastError());
        DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
        if (!arm(request.get())) return network_failure(ERROR_WINHTTP_TIMEOUT);
        if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request.get(), nullptr)) {
            return network_failure(GetLastError());
        }

        HttpHead head;
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return network_failure(GetLastError());
        }
        head.status = static_cast<long>(status);
        if (is_redirect(head.status)) {
            if (const auto location = query_text(request.get(), WINHTTP_QUERY_LOCATION)) {
                if (redirects == m_request.max_redirects) {
                    return fail("network: more than " + std::to_string(m_request.max_redirects) + " redirects");
                }
                url = resolve_location(url, *address, *location);
                continue;
            }
        }
        if (const auto length = query_text(request.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
            const std::string digits = narrow(*length);
            std::uint64_t value = 0;
            const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size()) head.length = value;
        }
        if (const auto type = query_text(request.get(), WINHTTP_QUERY_CONTENT_TYPE)) head.content_type = narrow(*type);
        if (!receiver.head(head)) return {};

        // The end of the body is the end WinHTTP reports: a chunked body
        // ends at its last chunk, and one that stops before it fails in
        // WinHTTP. A body of known length is checked here as well, so that
        // a connection closed early never passes for a whole file.
        std::vector<std::uint8_t> buffer(64 * 1024);
        std::uint64_t received = 0;
        for (;;) {
            if (!arm(request.get())) return network_failure(ERROR_WINHTTP_TIMEOUT);
            // Waits for the next bytes, then takes what has come, so that
            // pieces reach the receiver as they arrive.
            DWORD available = 0;
            DWORD query_error = 0;
            if (!WinHttpQueryDataAvailable(request.get(), &available)) {
                query_error = GetLastError();
                // The query takes no buffer, yet wine's WinHTTP answers
                // "insufficient buffer" at the end of a chunked body whose
                // last chunk came in one read with what went before. The read
                // tells the end from a failure itself, so it decides.
                if (query_error != ERROR_INSUFFICIENT_BUFFER) return network_failure(query_error);
                available = static_cast<DWORD>(buffer.size());
            }
            DWORD got = 0;
            if (available > 0) {
                const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
                if (!WinHttpReadData(request.get(), buffer.data(), wanted, &got)) {
                    return network_failure(query_error != 0 ? query_error : GetLastError());
                }
            }
            if (got == 0) {
                if (head.length > 0 && received < head.length) {
                    return fail("network: the server closed the connection after " + std::to_string(received) +
                                " of " + std::to_string(head.length) + " bytes");
                }
                return {};
            }
            received += got;
            if (!receiver.piece({buffer.data(), got})) return {};
        }
    }
}

}  // namespace

Status http_download(const HttpGet& request, HttpReceiver& receiver) { return Transfer(request).run(receiver); }

}  // namespace pagora
