// Worker threads for gathering large scenes: made at the first use, one fewer than the cores
// the process may run on (the calling thread works too), and kept for the process. A forked
// child, which has none of its parent's threads, makes its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hoops::render::detail {

class ThreadPool {
public:
    static ThreadPool& Instance();

    // The threads that run tasks: the workers and the caller.
    std::size_t Threads() const { return m_workers.size() + 1; }

    // Runs task(0) up to task(count - 1) on the workers and the calling thread, and returns
    // once all have ended; then throws the first exception a task threw, if any. One call at
    // a time.
    void Run(std::size_t count, const std::function<void(std::size_t)>& task);

    explicit ThreadPool(std::size_t workers);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();

private:
    std::mutex m_run; // one Run at a time
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_workers;
    bool m_stop = false;
    // The job: tasks are taken in order, each by the first thread free.
    const std::function<void(std::size_t)>* m_task = nullptr;
    std::size_t m_count = 0;
    std::size_t m_next = 0;
    std::size_t m_finished = 0;
    std::size_t m_inside = 0; // workers at work on the job
    std::uint64_t m_job = 0;
    std::exception_ptr m_error;

    void Serve();
    // Takes and runs tasks of the job until none is left; called with m_mutex held.
    void Work(std::unique_lock<std::mutex>& lock);
};

// The cores this process may run on.
std::size_t UsableCores();

} // namespace hoops::render::detail
