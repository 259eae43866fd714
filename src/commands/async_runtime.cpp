/*
 * Implements a job queue that grows on demand. post() appends a job under one mutex and wakes a
 * worker, and starts a new thread when queued jobs outnumber idle ones. Workers take jobs in the
 * order posted. The destructor sets a stop flag and joins the threads once the queue has drained.
 * AsyncRuntime only chooses the pool's starting size and limit.
 */
#include "commands/async_runtime.h"

#include <algorithm>

namespace pagora {

ThreadPool::ThreadPool(PoolSize size) : m_limit(std::max<std::size_t>(size.limit, 1)) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < std::min(size.started, m_limit); ++i) start_thread();
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        if (thread.joinable()) thread.join();
    }
}

void ThreadPool::start_thread() {
    m_threads.emplace_back([this] { work(); });
}

void ThreadPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // With 4 threads all busy (m_idle 0), one queued job starts a fifth thread, if the limit
        // allows. With 2 threads idle and 1 job queued, no thread starts.
        if (m_idle < m_jobs.size() && m_threads.size() < m_limit) start_thread();
    }
    m_wake.notify_one();
}

std::size_t ThreadPool::thread_count() {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void ThreadPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
            // The queue is empty here only when stopping, so jobs already queued still run before
            // the destructor's joins return.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

std::size_t AsyncRuntime::worker_count() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

AsyncRuntime::AsyncRuntime() : m_pool(PoolSize{.started = worker_count(), .limit = kThreadLimit}) {}

}  // namespace pagora
