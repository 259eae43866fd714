/*
 * Turns a request path into a decompressed embedded asset. The path is normalised, then looked up
 * by binary search in the sorted table with fallbacks, brotli-decoded, and typed by extension or
 * leading bytes. HTML answers also get a Content-Security-Policy made of fixed directives plus the
 * table's script hashes. The functions keep no state of their own and work only from their
 * arguments.
 */
#include "app/asset_server.h"

#include "common/ascii_case.h"
#include "common/percent_decode.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace pagora {

namespace {

// Only the last path segment is searched for a dot: "/a.b/c" gives "", not "b/c", and
// "/x/Archive.TAR" gives "tar".
std::string lower_extension(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    return ascii_lowercase(name.substr(dot + 1));
}

// A byte-exact prefix test that fails on a head shorter than the signature.
bool starts_with_bytes(std::span<const std::uint8_t> head, std::string_view magic) {
    return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
}

// Leading spaces, tabs, CR and LF are skipped, so an HTML file that opens with a blank line is
// still recognised.
bool starts_with_text_ignoring_case(std::span<const std::uint8_t> head, std::string_view prefix) {
    std::size_t at = 0;
    while (at < head.size() && (head[at] == ' ' || head[at] == '\n' || head[at] == '\r' || head[at] == '\t')) ++at;
    const std::string_view text(reinterpret_cast<const char*>(head.data()) + at, head.size() - at);
    return starts_with_ignoring_ascii_case(text, prefix);
}

struct ExtensionType {
    std::string_view extension;
    std::string_view mime_type;
};

// Matched by exact equality against the lowercased extension, so entries must be lowercase. The 24
// must track the entry count: a shorter list leaves empty entries whose extension "" would match a
// path with no extension.
constexpr std::array<ExtensionType, 24> kExtensionTypes{{
    {"html", "text/html"},        {"htm", "text/html"},        {"js", "text/javascript"},
    {"mjs", "text/javascript"},   {"css", "text/css"},         {"wasm", "application/wasm"},
    {"json", "application/json"}, {"map", "application/json"}, {"txt", "text/plain"},
    {"svg", "image/svg+xml"},     {"png", "image/png"},        {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},        {"webp", "image/webp"},
    {"avif", "image/avif"},       {"ico", "image/x-icon"},     {"ttf", "font/ttf"},
    {"otf", "font/otf"},          {"woff", "font/woff"},       {"woff2", "font/woff2"},
    {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},        {"pdf", "application/pdf"},
}};

}  // namespace

std::string normalise_asset_path(std::string_view request_path) {
    // Only one trailing slash is dropped, and before decoding: "/docs/" becomes "docs", and "/"
    // becomes "" and then "index.html".
    if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    return path;
}

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view normalised_path) {
    auto lookup = [&](const std::string& key) -> const EmbeddedAsset* {
        // lower_bound requires table.assets to be sorted by plain string order of path.
        auto found = std::lower_bound(table.assets.begin(), table.assets.end(), key,
                                      [](const EmbeddedAsset& asset, const std::string& k) { return asset.path < k; });
        return (found != table.assets.end() && found->path == key) ? &*found : nullptr;
    };
    const std::string base = "/" + std::string(normalised_path);
    // Example: "docs" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html". The
    // last candidate means any unknown path gets the start page, so nullptr comes only when the
    // table has no start page.
    for (const std::string& candidate : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
        if (const EmbeddedAsset* asset = lookup(candidate)) return asset;
    }
    return nullptr;
}

std::string mime_type_for(std::string_view path, std::span<const std::uint8_t> head) {
    const std::string ext = lower_extension(path);
    for (const auto& known : kExtensionTypes) {
        if (known.extension == ext) return std::string(known.mime_type);
    }
    // Signatures are consulted only when the extension is absent or unlisted; serve_asset passes
    // at most the first 64 bytes.
    if (starts_with_bytes(head, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts_with_bytes(head, "\xff\xd8\xff")) return "image/jpeg";
    if (starts_with_bytes(head, "GIF8")) return "image/gif";
    // The explicit length keeps the leading NUL byte, which a plain literal would end at.
    if (starts_with_bytes(head, std::string_view("\0asm", 4))) return "application/wasm";
    if (starts_with_bytes(head, "wOF2")) return "font/woff2";
    if (starts_with_bytes(head, "wOFF")) return "font/woff";
    if (starts_with_bytes(head, std::string_view("\0\1\0\0", 4))) return "font/ttf";
    if (starts_with_bytes(head, "OTTO")) return "font/otf";
    if (starts_with_text_ignoring_case(head, "<!doctype html") || starts_with_text_ignoring_case(head, "<html")) {
        return "text/html";
    }
    return "application/octet-stream";
}

std::string content_security_policy(const AssetTable& table, std::string_view request_origin) {
    const std::string origin(request_origin);
    // 'self' and 'wasm-unsafe-eval' come first, then each hash separated by a space, in the
    // table's order.
    std::string script_src = "'self' 'wasm-unsafe-eval'";
    for (std::string_view hash : table.script_hashes) {
        script_src += ' ';
        script_src += hash;
    }
    const std::pair<std::string_view, std::string> directives[] = {
        {"default-src", "'self' ipc: " + origin},
        {"img-src", "'self' blob: data:"},
        {"media-src", "'self' blob:"},
        {"worker-src", "'self' blob:"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"script-src", script_src},
        {"connect-src", "'self' ipc: " + origin + " blob: data:"},
        {"font-src", "'self' data: blob:"},
        {"frame-src", "'self'"},
    };
    std::string policy;
    for (const auto& [name, sources] : directives) {
        // "; " goes between directives and never after the last one.
        if (!policy.empty()) policy += "; ";
        policy += name;
        policy += ' ';
        policy += sources;
    }
    return policy;
}

Result<Bytes> decompress_asset(const EmbeddedAsset& asset) {
    // Sized to the recorded uncompressed size; decoded passes this capacity in and gets back the
    // count written.
    Bytes out(asset.size);
    std::size_t decoded = asset.size;
    const auto compressed = asset.compressed();
    // An empty file still has a (tiny) brotli stream; the buffer needs a byte to point at.
    std::uint8_t spare = 0;
    const auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded,
                                                out.empty() ? &spare : out.data());
    // Any outcome but full success, or a byte count other than asset.size, is reported as damage.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
        return fail("asset " + std::string(asset.path) + " is damaged");
    }
    return out;
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                std::string_view request_origin) {
    const std::string path = normalise_asset_path(request_path);
    const EmbeddedAsset* asset = find_asset(table, path);
    // Given find_asset's fallback, this fires only when the table lacks "/index.html".
    if (asset == nullptr) return fail("asset not found: " + path);
    PAGORA_TRY(Bytes body, decompress_asset(*asset));
    ServedAsset served;
    served.path = std::string(asset->path);
    // The type is judged from the table path that was served, not the request path, and from at
    // most 64 leading bytes.
    served.mime_type = mime_type_for(asset->path, std::span<const std::uint8_t>(body).first(std::min<std::size_t>(body.size(), 64)));
    // Keyed on the final type, so ".htm" files and extension-less files sniffed as HTML also get
    // the policy.
    if (served.mime_type == "text/html") served.content_security_policy = content_security_policy(table, request_origin);
    served.body = std::move(body);
    return served;
}

}  // namespace pagora
