#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "platform/main_loop.h"
#include "platform/process_exit.h"
#include "platform_windows/child_process.h"

namespace pagora {
namespace {

TEST(Win32MainLoop, RunsPostedJobsLaterOnTheLoopInOrderUntilItQuits) {
    // Jobs posted before the loop can be woken wait for it.
    std::vector<int> ran;
    post_to_main_loop([&] { ran.push_back(1); });
    ASSERT_TRUE(open_display());
    EXPECT_TRUE(ran.empty());  // never inside the call
    const std::thread::id loop_thread = std::this_thread::get_id();
    std::thread::id seen;
    std::thread worker([&] {
        post_to_main_loop([&] {
            ran.push_back(2);
            // Posted from a job: it runs after this job, not inside it.
            post_to_main_loop([&] {
                ran.push_back(4);
                quit_main_loop();
            });
            ran.push_back(3);
        });
        post_to_main_loop([&] { seen = std::this_thread::get_id(); });
    });
    worker.join();
    run_main_loop();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(seen, loop_thread);
}

TEST(Win32MainLoop, JobsRunInsideAnotherMessageLoopToo) {
    // A modal loop of the system (a message box, a window being moved)
    // dispatches window messages only; posted jobs must still run there.
    ASSERT_TRUE(open_display());
    bool inner_ran = false;
    bool outer_done = false;
    post_to_main_loop([&] {
        std::thread([&] { post_to_main_loop([&] { inner_ran = true; }); }).join();
        testing::pump_messages_until([&] { return inner_ran; }, std::chrono::seconds(10));
        outer_done = true;
        quit_main_loop();
    });
    run_main_loop();
    EXPECT_TRUE(outer_done);
    EXPECT_TRUE(inner_ran);
}

TEST(Win32ExitNow, EndsAtOnceWithTheCodeAfterFlushingOutput) {
    const auto child = testing::run_child("Win32ExitNowChild.Exits", "exit-now");
    ASSERT_TRUE(child.finished) << child.output;
    EXPECT_EQ(child.exit_code, 7u) << child.output;
    EXPECT_NE(child.output.find("buffered line"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("destructor ran"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("PASSED"), std::string::npos) << child.output;
}

// The process of the test above.
TEST(Win32ExitNowChild, Exits) {
    if (testing::child_role() != "exit-now") GTEST_SKIP() << "runs as a child process only";
    struct Noisy {
        ~Noisy() { std::printf("destructor ran\n"); }
    };
    static Noisy noisy;
    // A thread that would keep the process alive if it were waited for.
    std::thread([] { Sleep(INFINITE); }).detach();
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    std::printf("buffered line\n");
    exit_now(7);
}

}  // namespace
}  // namespace pagora
