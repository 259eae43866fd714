/*
 * Checks, over a table of made-up device folders, that has_gpu_render_node is true when a renderD
 * entry is present, whether or not a card0 entry sits beside it. It is false for an empty folder,
 * for card0 and by-path without a render node, and for a folder that does not exist.
 */
#include "platform/linux/web_painting.h"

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
        // Each entry is an empty file, so only the entry names matter here.
        for (const char* name : c.entries) testing::write_text(folder / name, "");
        EXPECT_EQ(has_gpu_render_node(folder.path()), c.gpu) << c.what;
    }
    EXPECT_FALSE(has_gpu_render_node(testing::TempDir{} / "missing")) << "no graphics folder";
}

}  // namespace
}  // namespace pagora
