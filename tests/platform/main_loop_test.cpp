/*
 * Tests that post_to_main_loop queues a job on the default GLib main context instead of running it
 * inside the call. Jobs posted from this thread and then from a joined worker must run in posting
 * order. They must run on the thread that iterates the context.
 */
#include "platform/main_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pagora {
namespace {

// Runs the default main context until `done` holds or two seconds pass.
bool iterate_until(const bool& done) {
    // The deadline keeps a job that never runs from hanging the test; the caller then sees false.
    const gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    return done;
}

TEST(MainLoop, RunsPostedJobsLaterOnTheLoopInOrder) {
    std::vector<int> ran;
    bool last = false;
    post_to_main_loop([&] { ran.push_back(1); });
    EXPECT_TRUE(ran.empty());  // never inside the call
    std::thread worker([&] {
        post_to_main_loop([&] { ran.push_back(2); });
        post_to_main_loop([&] {
            ran.push_back(3);
            last = true;
        });
    });
    worker.join();
    const std::thread::id loop_thread = std::this_thread::get_id();
    std::thread::id seen;
    post_to_main_loop([&] { seen = std::this_thread::get_id(); });
    ASSERT_TRUE(iterate_until(last));
    // Drains what is still queued, such as the job that records the thread, before checking.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(seen, loop_thread);
}

}  // namespace
}  // namespace pagora
