#pragma once
// The runtime that runs asynchronous commands: one pool of threads, created on
// first use and kept until the process ends. It starts with one thread per
// logical processor and starts more, up to 512, whenever every thread is busy,
// because a command's body blocks its thread for the whole of its model work
// or download, and a long one must never hold back the others.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pagora {

struct PoolSize {
    std::size_t started;  // threads started with the pool
    std::size_t limit;    // threads at most; more start only while all are busy
};

class ThreadPool {
public:
    explicit ThreadPool(PoolSize size);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs `job` on a thread of the pool, in the order posted; any thread.
    void post(std::function<void()> job);

    // The threads started so far (for tests).
    std::size_t thread_count();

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

    // Starts a task on the pool; nothing keeps a handle on it.
    void spawn(std::function<void()> task) { m_pool.post(std::move(task)); }

    // One per logical processor, 1 when the count cannot be read.
    static std::size_t worker_count();

    static constexpr std::size_t kThreadLimit = 512;

private:
    ThreadPool m_pool;
};

}  // namespace pagora
