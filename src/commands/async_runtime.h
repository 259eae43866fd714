#pragma once
// The runtime that runs asynchronous commands: a pool of workers, one per
// logical processor, and a separate, growing pool for blocking work (model
// loading and inference). Created on first use; lives until the process ends.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pagora {

class ThreadPool {
public:
    // A fixed pool of `threads` workers, or, with `growing`, one that starts a
    // thread whenever every thread is busy, up to `threads`.
    ThreadPool(std::size_t threads, bool growing);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> job);

private:
    void start_thread();
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_limit;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

class AsyncRuntime {
public:
    AsyncRuntime();

    // Starts a task on a worker; nothing keeps a handle on it.
    void spawn(std::function<void()> task);

    // Runs blocking work on the blocking pool and gives its result.
    template <typename F>
    auto spawn_blocking(F work) -> std::future<decltype(work())> {
        using R = decltype(work());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
        auto future = task->get_future();
        m_blocking.post([task] { (*task)(); });
        return future;
    }

    // Runs blocking work on the blocking pool without waiting for it.
    void post_blocking(std::function<void()> work) { m_blocking.post(std::move(work)); }

    static std::size_t worker_count();

private:
    ThreadPool m_workers;
    ThreadPool m_blocking;
};

}  // namespace pagora
