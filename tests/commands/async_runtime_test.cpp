#include "commands/async_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pagora {
namespace {

// Jobs that each wait until `count` of them run at the same time. Whether
// each one met the others is counted under the lock, before it counts as
// done: a count kept by the job after it leaves could still be missing when
// the test reads it.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    std::size_t met = 0;
    std::size_t done = 0;

    void meet(std::size_t count) {
        std::unique_lock lock(mutex);
        ++running;
        changed.notify_all();
        if (changed.wait_for(lock, std::chrono::seconds(30), [&] { return running >= count; })) ++met;
        ++done;
        changed.notify_all();
    }

    // How many met the others, once `count` jobs are done.
    std::size_t wait_done(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return done >= count; });
        return met;
    }
};

TEST(ThreadPool, StartsMoreThreadsWhileEveryThreadIsBusy) {
    // Four blocking jobs on a pool started with one thread: they can only
    // all run (and so all finish) if the pool grows.
    ThreadPool pool(PoolSize{.started = 1, .limit = 8});
    Rendezvous rendezvous;
    for (int i = 0; i < 4; ++i) pool.post([&] { rendezvous.meet(4); });
    EXPECT_EQ(rendezvous.wait_done(4), 4u);
    EXPECT_GE(pool.thread_count(), 4u);
    EXPECT_LE(pool.thread_count(), 8u);
}

TEST(ThreadPool, NeverPassesItsLimitAndStillRunsEveryJob) {
    ThreadPool pool(PoolSize{.started = 0, .limit = 2});
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
    for (int i = 0; i < 20; ++i) {
        pool.post([&] {
            std::lock_guard lock(mutex);
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished == 20; });
    EXPECT_EQ(finished, 20);
    EXPECT_LE(pool.thread_count(), 2u);
}

}  // namespace
}  // namespace pagora
