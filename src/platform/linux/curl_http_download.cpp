/*
 * Implements http_download over libcurl's easy interface. One Transfer value is shared by three
 * callbacks, which hand over the head once, pass each body piece on, and watch for stalls; for
 * loopback-only clients they also refuse sockets to any other address. When the transfer ends, the
 * flags those callbacks set decide the Status: stall first, then the receiver's stop, then a
 * refused connection, then libcurl's own error.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http_download.h"

namespace pagora {

namespace {

bool is_loopback(const curl_sockaddr& address) {
    if (address.family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address.addr);
        return (ntohl(ipv4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address.addr).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&ipv6)) return true;
        // An IPv4-mapped address counts when its embedded IPv4 address starts with 127; byte 12 is
        // the first of those four bytes.
        return IN6_IS_ADDR_V4MAPPED(&ipv6) && ipv6.s6_addr[12] == 127;
    }
    return false;
}

struct CurlDeleter {
    // Lets the unique_ptr release the easy handle on every return path of http_download.
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// The state of one transfer, shared with the client's callbacks.
struct Transfer {
    HttpReceiver* receiver = nullptr;
    CURL* handle = nullptr;
    bool started = false;
    bool stopped = false;
    // The stall rule: the time the last byte (or the start) was seen.
    std::chrono::seconds stall_limit{0};
    std::chrono::steady_clock::time_point last_bytes;
    // -1 matches no byte count, so the first progress call always records a fresh time.
    curl_off_t last_received = -1;
    bool stalled = false;
    // Set when a connection beyond loopback was refused: the address it was for.
    std::optional<std::string> refused;
};

// Reads the final response's head and hands it over, once.
bool start_body(Transfer& transfer) {
    // Set before the receiver is asked, so the head is never handed over twice, even when the
    // receiver refuses it.
    transfer.started = true;
    HttpHead head;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An unknown length (-1) and an announced 0 both become 0.
    head.length = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    const char* content_type = nullptr;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type != nullptr) head.content_type = content_type;
    if (!transfer.receiver->head(head)) transfer.stopped = true;
    return !transfer.stopped;
}

std::size_t receive_piece(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Returning fewer bytes than given makes libcurl abort the transfer; `stopped` lets
    // http_download treat that abort as success.
    if (!transfer.started && !start_body(transfer)) return 0;
    if (!transfer.receiver->piece({reinterpret_cast<const std::uint8_t*>(data), bytes})) {
        transfer.stopped = true;
        return 0;
    }
    return bytes;
}

// Called by the client about once a second, also while nothing arrives.
int watch_for_stall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    // Any change in the received count restarts the clock, so the limit measures the time since
    // the last byte, not since the start.
    if (received != transfer.last_received) {
        transfer.last_received = received;
        transfer.last_bytes = now;
        return 0;
    }
    if (now - transfer.last_bytes < transfer.stall_limit) return 0;
    transfer.stalled = true;
    // A nonzero return aborts the transfer. `stalled` lets http_download report the stall instead
    // of libcurl's abort error.
    return 1;
}

// Makes the socket of every connection of a loopback-only client, the first
// address's and each redirect's alike, and refuses one to any other address
// before anything is sent: the socket is never made, so no connection is.
curl_socket_t open_loopback_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!is_loopback(*address)) {
        const char* url = nullptr;
        curl_easy_getinfo(transfer.handle, CURLINFO_EFFECTIVE_URL, &url);
        // Recorded before refusing so the error can name the address. It is empty when libcurl
        // cannot tell.
        transfer.refused = url != nullptr ? url : "";
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the socket from passing into programs the process later executes.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

Status http_download(const HttpGet& request, HttpReceiver& receiver) {
    // A function-local static, so global initialisation runs once per process even with concurrent
    // callers; a failure is remembered and reported on every later call.
    static const CURLcode global_init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global_init != CURLE_OK) return fail("network: " + std::string(curl_easy_strerror(global_init)));

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return fail("network: the HTTP client could not be created");
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.receiver = &receiver;
    transfer.handle = curl;
    transfer.stall_limit = request.stall_limit;
    // The stall clock starts here, so a server that never sends a byte still stalls out.
    transfer.last_bytes = std::chrono::steady_clock::now();
    // libcurl writes its detailed message here. Zero-filling the buffer lets an empty buffer be
    // detected and the generic text used instead.
    char error_text[CURL_ERROR_SIZE] = {};
    const bool loopback_only = request.loopback_only;

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals, which matters because http_download may run on any thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback_only ? "http,https" : "https");
    // The protocol limit also applies to every redirect, so an HTTPS client cannot be redirected
    // to plain HTTP.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, loopback_only ? "http,https" : "https");
    if (loopback_only) {
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &open_loopback_socket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.time_limit.count()));
    if (!request.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive_piece);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // The progress callback, and so the stall watch, runs only when progress is enabled.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &watch_for_stall);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(curl);
    // Checked before everything else because a stall abort also leaves a failed result.
    if (transfer.stalled) {
        return fail("network: no bytes received for " + std::to_string(request.stall_limit.count()) + " seconds");
    }
    if (transfer.stopped) return {};
    // A refused socket surfaces as a connection failure, so the message names the refused address
    // instead.
    if (result != CURLE_OK && transfer.refused) {
        return fail("network: refused to connect to " + *transfer.refused +
                    ": only this machine's loopback addresses are allowed");
    }
    if (result != CURLE_OK) {
        return fail("network: " + std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(result)));
    }
    // No body at all: the head is read now.
    if (!transfer.started) start_body(transfer);
    return {};
}

}  // namespace pagora
