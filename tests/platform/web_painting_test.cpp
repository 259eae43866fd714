#include "platform/linux/web_painting.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pagora {
namespace {

TEST(WebPainting, FindsAGpuOnlyByItsRenderNode) {
    const struct {
        const char* what;
        std::vector<const char*> entries;
        bool gpu;
    } cases[] = {
        {"no graphics devices at all", {}, false},
        {"a display card without a render node", {"card0", "by-path"}, false},
        {"a render node", {"card0", "renderD128"}, true},
        {"a render node alone", {"renderD129"}, true},
    };
    for (const auto& c : cases) {
        testing::TempDir folder;
        for (const char* name : c.entries) testing::write_text(folder / name, "");
        EXPECT_EQ(has_gpu_render_node(folder.path()), c.gpu) << c.what;
    }
    EXPECT_FALSE(has_gpu_render_node(testing::TempDir{} / "missing")) << "no graphics folder";
}

// The canvases follow the painter, whoever chose it.
TEST(WebPainting, TellsWhetherTheProcessorPainterIsOn) {
    const char* kept = g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
    const std::string before = kept ? kept : "";
    const struct {
        const char* value;
        bool processor;
    } cases[] = {{nullptr, false}, {"1", true}, {"0", false}};
    for (const auto& c : cases) {
        if (c.value) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", c.value, TRUE);
        else g_unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
        EXPECT_EQ(paints_on_processor(), c.processor) << (c.value ? c.value : "unset");
    }
    if (kept) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", before.c_str(), TRUE);
    else g_unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
}

}  // namespace
}  // namespace pagora
