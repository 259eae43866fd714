// Checks the table compiled into the program against the web build in dist/.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/asset_server.h"

namespace pagora {
namespace {

namespace fs = std::filesystem;

// Binary mode reads the bytes as they are; a missing file gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a policy hash source: the 32-byte SHA-256 digest, base64-encoded and wrapped as
// 'sha256-…', the same form as the table's script hashes.
std::string sha256_source(const std::string& bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    std::string source = std::string("'sha256-") + base64 + "'";
    g_free(base64);
    return source;
}

TEST(EmbeddedAssets, HoldExactlyTheFilesOfTheWebBuild) {
    const fs::path dist = PAGORA_DIST_DIR;
    const AssetTable table = embedded_asset_table();
    std::set<std::string> on_disk;
    // Disk paths are written as "/" plus the forward-slash relative path, the form of asset.path,
    // so set equality catches a file missing on either side.
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (entry.is_regular_file()) on_disk.insert("/" + fs::relative(entry.path(), dist).generic_string());
    }
    std::set<std::string> embedded;
    for (const EmbeddedAsset& asset : table.assets) embedded.insert(std::string(asset.path));
    EXPECT_EQ(embedded, on_disk);
    for (const EmbeddedAsset& asset : table.assets) {
        auto bytes = decompress_asset(asset);
        ASSERT_TRUE(bytes.ok()) << asset.path;
        // The leading "/" is dropped because appending an absolute path to dist would replace dist
        // instead of joining under it.
        EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == read_file(dist / std::string(asset.path).substr(1)))
            << asset.path;
    }
}

TEST(EmbeddedAssets, ListTheHashOfEveryScript) {
    const fs::path dist = PAGORA_DIST_DIR;
    const AssetTable table = embedded_asset_table();
    std::vector<std::string> expected;
    for (const EmbeddedAsset& asset : table.assets) {
        const std::string path(asset.path);
        // expected follows the table's asset order, so the comparison below also checks the order
        // of the hashes, not only their presence.
        if (path.ends_with(".js") || path.ends_with(".mjs")) expected.push_back(sha256_source(read_file(dist / path.substr(1))));
    }
    // Without scripts the comparison below would pass on two empty lists.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(std::vector<std::string>(table.script_hashes.begin(), table.script_hashes.end()), expected);

    auto page = serve_asset(table, "/reader.html", "ipc://localhost");
    ASSERT_TRUE(page.ok());
    ASSERT_TRUE(page->content_security_policy.has_value());
    const std::string& policy = *page->content_security_policy;
    EXPECT_NE(policy.find("; style-src 'self' 'unsafe-inline'; "), std::string::npos) << policy;
    for (const std::string& hash : expected) {
        // Each hash must lie inside the script-src directive, from its name to the next ';', not
        // just anywhere in the policy.
        const auto script_src = policy.find("script-src ");
        const auto next = policy.find(';', script_src);
        EXPECT_NE(policy.substr(script_src, next - script_src).find(hash), std::string::npos) << hash;
    }
    // A script is served with its MIME type and without a policy.
    EXPECT_FALSE(serve_asset(table, "/page-flip.browser.js", "ipc://localhost")->content_security_policy.has_value());
    EXPECT_EQ(serve_asset(table, "/page-flip.browser.js", "ipc://localhost")->mime_type, "text/javascript");
}

}  // namespace
}  // namespace pagora
