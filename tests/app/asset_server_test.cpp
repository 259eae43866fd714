/*
 * Tests serve_asset and its helpers against a small table built for each test in SetUp. The cases
 * cover path resolution and its fallback, normalisation, decompression and MIME types. They also
 * check that only HTML gets a policy, and check the failure texts when the table has no start page
 * or holds damaged data.
 */
#include "app/asset_server.h"

#include <gtest/gtest.h>

#include "support/asset_table_builder.h"

namespace pagora {
namespace {

// The origin passed to every call, which the policy repeats in default-src and connect-src.
constexpr const char* kOrigin = "ipc://localhost";

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct AssetServing : ::testing::Test {
    testing::AssetTableBuilder builder;
    AssetTable table;
    void SetUp() override {
        // Each entry serves a case: a nested index, a hashed and an .mjs script, binary wasm with
        // NUL bytes (hence the length-8 string), files with unknown or no extension, an empty file
        // and a name with a space. The two hashes must appear in this order in the policy.
        builder.add("/index.html", "<!doctype html><p>start")
            .add("/reader.html", "<!doctype html><p>reader")
            .add("/guide/index.html", "<!doctype html><p>guide")
            .add("/assets/main-7hQ2xk4N.js", "console.log(1)")
            .add("/assets/worker.mjs", "postMessage(1)")
            .add("/assets/style.css", "p{}")
            .add("/assets/speech.wasm", std::string("\0asm\1\0\0\0", 8))
            .add("/pdfjs/cmaps/UniJIS-UCS2-H.bcmap", "\xE0\x01")
            .add("/pdfjs/standard_fonts/LICENSE_FOXIT", "licence text")
            .add("/empty.txt", "")
            .add("/a b.txt", "blank")
            .script_hash("'sha256-AAAA'")
            .script_hash("'sha256-BBBB'");
        table = builder.build();
    }
};

TEST_F(AssetServing, ResolvesPathsByTheFallbackOrder) {
    // A request resolves to itself, to itself plus ".html" or to itself plus "/index.html", after
    // a trailing '/' is dropped and escapes are decoded. %2F in "/assets%2Fstyle.css" also counts
    // as a separator. Anything that resolves to none of these, including "/%zz", is served as
    // /index.html.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/reader", "/reader.html"},
        {"/reader/", "/reader.html"},
        {"/reader.html", "/reader.html"},
        {"/guide", "/guide/index.html"},
        {"/guide/", "/guide/index.html"},
        {"/assets/style.css", "/assets/style.css"},
        {"/a%20b.txt", "/a b.txt"},
        {"/assets%2Fstyle.css", "/assets/style.css"},
        {"/missing/page", "/index.html"},
        {"/assets/style.css/", "/assets/style.css"},
        {"/%zz", "/index.html"},
    };
    for (const auto& [request, expected] : cases) {
        auto served = serve_asset(table, request, kOrigin);
        ASSERT_TRUE(served.ok()) << request;
        EXPECT_EQ(served->path, expected) << request;
    }
}

TEST_F(AssetServing, NormalisesRequestPaths) {
    // The result has no leading or trailing '/', an empty path becomes "index.html", an incomplete
    // escape such as "%2" stays literal, and "%41%62" decodes to "Ab".
    EXPECT_EQ(normalise_asset_path("/"), "index.html");
    EXPECT_EQ(normalise_asset_path("//"), "index.html");
    EXPECT_EQ(normalise_asset_path("/a%2"), "a%2");
    EXPECT_EQ(normalise_asset_path("/%41%62c/"), "Abc");
}

TEST_F(AssetServing, DecompressesEveryEntry) {
    EXPECT_EQ(text_of(serve_asset(table, "/index.html", kOrigin)->body), "<!doctype html><p>start");
    // An empty file decompresses to an empty body, and the wasm size shows its NUL bytes survive.
    EXPECT_EQ(text_of(serve_asset(table, "/empty.txt", kOrigin)->body), "");
    EXPECT_EQ(serve_asset(table, "/assets/speech.wasm", kOrigin)->body.size(), 8u);
}

TEST_F(AssetServing, GivesMimeTypesByExtensionAndContent) {
    // Extensions without a known type, such as .bcmap or none at all, give
    // application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/main-7hQ2xk4N.js", "text/javascript"},
        {"/assets/worker.mjs", "text/javascript"},
        {"/assets/style.css", "text/css"},
        {"/assets/speech.wasm", "application/wasm"},
        {"/pdfjs/cmaps/UniJIS-UCS2-H.bcmap", "application/octet-stream"},
        {"/pdfjs/standard_fonts/LICENSE_FOXIT", "application/octet-stream"},
        {"/empty.txt", "text/plain"},
    };
    for (const auto& [request, expected] : cases) {
        EXPECT_EQ(serve_asset(table, request, kOrigin)->mime_type, expected) << request;
    }
    // Twelve bytes that start with the PNG signature, given to every name below.
    const std::string png("\x89PNG\r\n\x1a\n....", 12);
    // The extension decides when it is known, in any case ("/APP.PNG"), even against PNG content.
    // Only the extensionless "/data" falls back to the content and gets image/png.
    const std::pair<const char*, std::string> by_name_or_content[] = {
        {"/fonts/ComicNeue-Bold.ttf", "font/ttf"},
        {"/fonts/a.woff2", "font/woff2"},
        {"/fonts/a.otf", "font/otf"},
        {"/app-icon.png", "image/png"},
        {"/APP.PNG", "image/png"},
        {"/photo.jpeg", "image/jpeg"},
        {"/icon.svg", "image/svg+xml"},
        {"/data", "image/png"},
    };
    for (const auto& [path, expected] : by_name_or_content) {
        EXPECT_EQ(mime_type_for(path, std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size())), expected)
            << path;
    }
    // Sniffing skips leading whitespace and matches the doctype in upper case.
    const std::string page = "\n<!DOCTYPE html>";
    EXPECT_EQ(mime_type_for("/page", std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size())),
              "text/html");
}

TEST_F(AssetServing, SendsThePolicyWithHtmlOnly) {
    // The origin is inserted in two directives and the hashes follow the table's order.
    const std::string expected =
        "default-src 'self' ipc: ipc://localhost; img-src 'self' blob: data:; media-src 'self' blob:; "
        "worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; "
        "script-src 'self' 'wasm-unsafe-eval' 'sha256-AAAA' 'sha256-BBBB'; "
        "connect-src 'self' ipc: ipc://localhost blob: data:; font-src 'self' data: blob:; frame-src 'self'";
    // "/nowhere" falls back to the start page, so it gets the HTML policy too.
    for (const char* page : {"/", "/reader", "/reader.html", "/guide/", "/nowhere"}) {
        auto served = serve_asset(table, page, kOrigin);
        ASSERT_TRUE(served->content_security_policy.has_value()) << page;
        EXPECT_EQ(*served->content_security_policy, expected) << page;
    }
    for (const char* other : {"/assets/main-7hQ2xk4N.js", "/assets/style.css", "/assets/speech.wasm", "/empty.txt"}) {
        EXPECT_FALSE(serve_asset(table, other, kOrigin)->content_security_policy.has_value()) << other;
    }
}

TEST(AssetServingWithoutStartPage, FailsWithTheNormalisedPath) {
    testing::AssetTableBuilder builder;
    builder.add("/reader.html", "<!doctype html>");
    const AssetTable table = builder.build();
    // The failure names the normalised path: the escape decoded, without the leading or trailing
    // '/'.
    auto missing = serve_asset(table, "/Some%20Thing/", "ipc://localhost");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "asset not found: Some Thing");
    EXPECT_EQ(serve_asset(table, "/", "ipc://localhost").error(), "asset not found: index.html");
}

TEST(AssetServingDamaged, FailsInsteadOfServingGarbage) {
    // Bytes that serve_asset must report as damaged instead of returning them as the page.
    const unsigned char junk[] = {0x12, 0x34, 0x56};
    const EmbeddedAsset assets[] = {{"/index.html", junk, junk + 3, 100}};
    const AssetTable table{assets, {}};
    // This text uses the resolved path with its leading '/', unlike the not-found text.
    EXPECT_EQ(serve_asset(table, "/", "ipc://localhost").error(), "asset /index.html is damaged");
}

}  // namespace
}  // namespace pagora
