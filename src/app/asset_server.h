#pragma once
// Serving the embedded interface: request path in, the decompressed asset
// with its MIME type (and, for HTML pages, the security policy) out.
//
// Pure functions over an AssetTable, so that they run the same over the real
// table and over a small one made by a test.

#include <optional>
#include <string>
#include <string_view>

#include "app/embedded_assets.h"
#include "commands/request.h"
#include "common/result.h"

namespace pagora {

struct ServedAsset {
    std::string path;       // the table path that was served, e.g. "/index.html"
    std::string mime_type;  // e.g. "text/javascript"
    Bytes body;             // the decompressed bytes
    // The Content-Security-Policy header value; set on HTML answers only.
    std::optional<std::string> content_security_policy;
};

// Drops one trailing "/", decodes percent-escapes (a malformed escape stays as
// written) and removes the leading "/"; an empty result becomes "index.html".
std::string normalise_asset_path(std::string_view request_path);

// The table entry for a normalised path: the path itself, then with ".html",
// then with "/index.html", then "index.html"; nullptr when none is present.
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view normalised_path);

// The MIME type from the path's extension, or from the first bytes when the
// extension says nothing ("application/octet-stream" when neither does).
std::string mime_type_for(std::string_view path, std::span<const std::uint8_t> head);

// The security policy of HTML answers: the configured directives, with the
// script hashes appended to script-src; style-src exactly as configured.
std::string content_security_policy(const AssetTable& table, std::string_view request_origin);

// The entry's bytes; fails when the compressed data is damaged.
Result<Bytes> decompress_asset(const EmbeddedAsset& asset);

// Serves a request path of the app scheme. Fails with "asset not found: <path>"
// (the normalised path) when no entry fits.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path,
                                std::string_view request_origin);

}  // namespace pagora
