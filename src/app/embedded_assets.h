#pragma once
// The web interface compiled into the executable: each file of the web build,
// brotli-compressed, under its absolute path ("/index.html"), with the
// SHA-256 hashes of the script files as security-policy sources.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pagora {

struct EmbeddedAsset {
    std::string_view path;
    const unsigned char* begin;
    const unsigned char* end;
    std::size_t size;  // uncompressed bytes

    std::span<const std::uint8_t> compressed() const {
        return {reinterpret_cast<const std::uint8_t*>(begin), static_cast<std::size_t>(end - begin)};
    }
};

struct AssetTable {
    std::span<const EmbeddedAsset> assets;  // sorted by path
    // "'sha256-<base64>'" for each ".js" and ".mjs" asset, in path order.
    std::span<const std::string_view> script_hashes;
};

// The table built from the web build's output; defined by generated code.
AssetTable embedded_asset_table();

}  // namespace pagora
