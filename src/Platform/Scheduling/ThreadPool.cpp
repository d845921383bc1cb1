/*
 * Runs submitted work on a fixed set of threads that wait on a condition variable for a priority
 * queue. running_ counts tasks taken but not yet finished, so waitIdle can tell when all work is
 * done.
 */
#include "Platform/Scheduling/ThreadPool.hpp"

namespace tilio {

ThreadPool::ThreadPool(unsigned threads) {
    if (threads == 0) {
        unsigned hardware = std::thread::hardware_concurrency();
        // Zero threads means the hardware count clamped to the range 2 to 8.
        threads = hardware < 2 ? 2 : (hardware > 8 ? 8 : hardware);
    }
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void ThreadPool::submit(TaskPriority priority, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push(Task{static_cast<int>(priority), sequence_++, std::move(work)});
    }
    wake_.notify_one();
}

void ThreadPool::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void ThreadPool::workerLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // The queue can be empty here only while stopping, so workers exit after the queue
            // drains.
            if (tasks_.empty()) return;
            // top() is const; the entry is popped right after, so its moved-from work is never
            // run.
            work = std::move(const_cast<Task&>(tasks_.top()).work);
            tasks_.pop();
            ++running_;
        }
        work();
        {
            std::lock_guard lock(mutex_);
            --running_;
            if (tasks_.empty() && running_ == 0) idle_.notify_all();
        }
    }
}

}  // namespace tilio
