/*
 * Checks that build_on_large_stack runs its builder on another thread with a stack of at least 8
 * MiB and hands back the builder's result. Also checks that build_app_context needs the start page
 * and icon and puts the table's script hashes into the policy.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "support/asset_table_builder.h"

namespace pagora {
namespace {

TEST(AppContext, IsBuiltOnAThreadWithAnEightMebibyteStack) {
    const pthread_t caller = pthread_self();
    std::size_t stack_size = 0;
    bool other_thread = false;
    // The builder fails on purpose, so no full context is needed and the failure text shows the
    // result came back unchanged.
    auto outcome = build_on_large_stack([&]() -> Result<AppContext> {
        pthread_attr_t attributes;
        // pthread_getattr_np (a GNU extension) reports the stack of the thread actually running
        // the builder.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        other_thread = !pthread_equal(caller, pthread_self());
        return fail("stop here");
    });
    ASSERT_TRUE(std::holds_alternative<Result<AppContext>>(outcome));
    const auto& built = std::get<Result<AppContext>>(outcome);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error(), "stop here");
    EXPECT_TRUE(other_thread);
    // Accepts any stack of 8 MiB or more.
    EXPECT_GE(stack_size, 8u * 1024 * 1024);
}

TEST(AppContext, NeedsTheStartPageAndTheIcon) {
    testing::AssetTableBuilder complete;
    // The table's hash must appear inside the script-src directive of the built policy.
    complete.add("/index.html", "<!doctype html>").add("/app-icon.png", "\x89PNG").script_hash("'sha256-A'");
    auto built = build_app_context(complete.build());
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(std::string(built->icon_png.begin(), built->icon_png.end()), "\x89PNG");
    EXPECT_NE(built->content_security_policy.find("script-src 'self' 'wasm-unsafe-eval' 'sha256-A';"), std::string::npos);

    testing::AssetTableBuilder no_start;
    no_start.add("/reader.html", "<!doctype html>").add("/app-icon.png", "\x89PNG");
    // Each missing asset has its own failure text.
    EXPECT_EQ(build_app_context(no_start.build()).error(), "the interface has no start page /index.html");

    testing::AssetTableBuilder no_icon;
    no_icon.add("/index.html", "<!doctype html>");
    EXPECT_EQ(build_app_context(no_icon.build()).error(), "the interface has no /app-icon.png");
}

}  // namespace
}  // namespace pagora
