/*
 * Turns a web view's request to one of the program's schemes into a plain SchemeRequest, and sends
 * a plain SchemeAnswer back as the view's response. describe_scheme_request reads everything in
 * one pass: the address parts, the method, the headers, the whole body and the address of the
 * asking page. finish_scheme_request hands the answer's bytes to a memory stream that the response
 * reads. The bytes live until that stream lets go of them.
 */
#include "platform/linux/web_view_scheme.h"

#include <libsoup/soup.h>

#include <utility>

#include "platform/linux/gobject_ptr.h"

namespace pagora {

namespace {

// Reads the body to its end in 64 KiB chunks. A request without a body gives an empty vector, and
// the first read that returns zero or less ends the loop.
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    // Releases the stream when the function returns.
    GObjectPtr<GInputStream> owned(stream);
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (got <= 0) break;
        body.insert(body.end(), chunk, chunk + got);
    }
    return body;
}

}  // namespace

SchemeRequest describe_scheme_request(WebKitURISchemeRequest* request) {
    SchemeRequest out;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The address is parsed as encoded, so percent escapes stay in the host and path as the page
    // sent them. An address that does not parse leaves the host empty and takes the path WebKit
    // reports.
    if (const GOwned<GUri, g_uri_unref> parsed{g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr)}) {
        if (const char* host = g_uri_get_host(parsed.get())) out.host = host;
        out.path = g_uri_get_path(parsed.get());
    } else {
        out.path = webkit_uri_scheme_request_get_path(request);
    }
    if (const char* method = webkit_uri_scheme_request_get_http_method(request)) out.method = method;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        // Each name and value pair is appended separately, so a repeated header name gives one
        // entry per value.
        soup_message_headers_foreach(
            headers,
            +[](const char* name, const char* value, gpointer data) {
                static_cast<HeaderList*>(data)->emplace_back(name, value);
            },
            &out.headers);
    }
    out.body = read_body(request);
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        if (const char* page = webkit_web_view_get_uri(view)) out.page_uri = page;
    }
    return out;
}

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeAnswer answer) {
    const gsize length = answer.body.size();
    // The stream reads the answer's own bytes; they go when it is done.
    auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
    const GOwned<GBytes, g_bytes_unref> bytes{g_bytes_new_with_free_func(
        body->data(), length, [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body)};
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    if (!answer.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace pagora
