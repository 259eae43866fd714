/*
 * Tests frame_axis, which compares a batched output shape with the shape from a single frame to
 * find the one axis that grows with the frame count. Tests take_frames, which copies chosen frame
 * indices along such an axis into a new tensor. The tests also check the errors for an axis beyond
 * the rank and a frame index beyond the axis length.
 */
#include "manga/batch_rows.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

using Shape = std::vector<std::int64_t>;

TEST(FrameAxis, IsTheOneAxisThatFollowsTheFrameCount) {
    struct Case {
        Shape batch, single;
        std::size_t frames;
        std::optional<std::size_t> axis;
    };
    // An axis is found only when it alone has the batch size equal to the frame count and size 1
    // in the single shape. Every other case gives no axis: equal shapes, two such axes, another
    // multiple, different ranks, or a single frame.
    const Case cases[] = {
        {{8, 197, 768}, {1, 197, 768}, 8, 0},
        {{8, 12, 197, 64}, {1, 12, 197, 64}, 8, 0},
        {{12, 8, 64}, {12, 1, 64}, 8, 1},
        {{197, 768}, {197, 768}, 8, std::nullopt},     // shared by all frames
        {{8, 8}, {1, 1}, 8, std::nullopt},             // two axes fit
        {{16, 197}, {2, 197}, 8, std::nullopt},        // two entries per frame
        {{8, 197}, {1, 197, 1}, 8, std::nullopt},      // ranks differ
        {{1, 197}, {1, 197}, 1, std::nullopt},         // one frame: any axis would do
    };
    // The failure message prints the batch rank to tell the cases apart.
    for (const Case& c : cases) EXPECT_EQ(frame_axis(c.batch, c.single, c.frames), c.axis) << c.batch.size();
}

TEST(TakeFrames, KeepsTheListedFramesAlongTheAxis) {
    // [2, 3, 2]: two rows of three frames of two values.
    auto tensor = *Tensor::float32({0, 1, 10, 11, 20, 21, 100, 101, 110, 111, 120, 121}, {2, 3, 2});
    const std::size_t frames[] = {0, 2};
    // Keeping frames 0 and 2 on axis 1 takes offsets 0–1 and 4–5 of each six-value row. This gives
    // 0, 1, 20, 21 and then 100, 101, 120, 121.
    auto taken = take_frames(tensor.value(), 1, frames);
    ASSERT_TRUE(taken.ok()) << taken.error();
    EXPECT_EQ(taken->shape(), (Shape{2, 2, 2}));
    EXPECT_EQ(copy_float_tensor(taken->value())->values, (std::vector<float>{0, 1, 20, 21, 100, 101, 120, 121}));

    const std::size_t last[] = {1};
    // Along axis 0, frame 1 is the whole second row, giving shape [1, 3, 2].
    auto first_axis = take_frames(tensor.value(), 0, last);
    ASSERT_TRUE(first_axis.ok());
    EXPECT_EQ(copy_float_tensor(first_axis->value())->values, (std::vector<float>{100, 101, 110, 111, 120, 121}));

    EXPECT_EQ(take_frames(tensor.value(), 3, frames).error(), "no frame axis 3 in a tensor of rank 3");
    const std::size_t beyond[] = {3};
    // Index 3 is out of range because axis 1 has three frames (0 to 2).
    EXPECT_EQ(take_frames(tensor.value(), 1, beyond).error(), "no frame 3 among 3");
}

}  // namespace
}  // namespace pagora
