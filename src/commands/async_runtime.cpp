#include "commands/async_runtime.h"

namespace pagora {

ThreadPool::ThreadPool(std::size_t threads, bool growing) : m_limit(threads == 0 ? 1 : threads) {
    if (!growing) {
        for (std::size_t i = 0; i < m_limit; ++i) start_thread();
    }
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
        if (m_idle < m_jobs.size() && m_threads.size() < m_limit) start_thread();
    }
    m_wake.notify_one();
}

void ThreadPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            --m_idle;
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

// The blocking pool grows to 512 threads, so that long model runs never starve
// one another.
AsyncRuntime::AsyncRuntime() : m_workers(worker_count(), false), m_blocking(512, true) {}

void AsyncRuntime::spawn(std::function<void()> task) { m_workers.post(std::move(task)); }

}  // namespace pagora
