/*
 * Shares numbered tasks between kept worker threads and the caller. Run publishes a job under
 * m_mutex and wakes the workers; they and the caller then draw indices from m_next in Work, which
 * gives up the lock just while a task runs. Run waits for the last task before returning, because
 * m_task points at the caller's function.
 */
#include "ThreadPool.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace hoops::render::detail {

// At least 1 on both paths: Instance subtracts 1 from this unsigned number, and
// hardware_concurrency may return 0.
std::size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

ThreadPool& ThreadPool::Instance() {
    // Pools of parents before a fork are left as they are (their threads are not in this
    // process, so they can be neither joined nor used), but kept reachable.
    static std::vector<ThreadPool*>* forsaken = new std::vector<ThreadPool*>;
    static ThreadPool* pool = nullptr;
    static pid_t owner = 0;
    if (pool && owner != getpid()) {
        forsaken->push_back(pool);
        pool = nullptr;
    }
    if (!pool) {
        pool = new ThreadPool(UsableCores() - 1); // lives as long as the process
        owner = getpid();
    }
    return *pool;
}

ThreadPool::ThreadPool(std::size_t workers) {
    m_workers.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        m_workers.emplace_back([this] { Serve(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

void ThreadPool::Work(std::unique_lock<std::mutex>& lock) {
    while (m_next < m_count) {
        const std::size_t index = m_next++;
        const std::function<void(std::size_t)>& task = *m_task;
        lock.unlock();
        std::exception_ptr error;
        try {
            task(index);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        // The first error is kept for Run to rethrow; the remaining tasks still run.
        if (error && !m_error) {
            m_error = error;
        }
        // Counted after a throw too, or Run would wait for ever.
        ++m_finished;
    }
}

void ThreadPool::Serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::uint64_t seen = 0;
    for (;;) {
        // Comparing the job number keeps a worker that has finished its share from entering the
        // same job again while m_task is still set.
        m_wake.wait(lock, [&] { return m_stop || (m_task != nullptr && m_job != seen); });
        if (m_stop) {
            return;
        }
        seen = m_job;
        ++m_inside;
        Work(lock);
        --m_inside;
        m_done.notify_all();
    }
}

void ThreadPool::Run(std::size_t count, const std::function<void(std::size_t)>& task) {
    const std::lock_guard<std::mutex> one(m_run);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_task = &task;
    m_count = count;
    m_next = 0;
    m_finished = 0;
    m_error = nullptr;
    ++m_job;
    // The caller does a single task itself, so no worker need be woken.
    if (count > 1) {
        m_wake.notify_all();
    }
    Work(lock);
    m_done.wait(lock, [&] { return m_finished == m_count && m_inside == 0; });
    // A worker that wakes from now on finds no job.
    m_task = nullptr;
    const std::exception_ptr error = std::exchange(m_error, nullptr);
    lock.unlock();
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace hoops::render::detail
