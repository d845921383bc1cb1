#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// Worker threads that take higher-priority work first, in order of arrival
// within one priority. The destructor finishes queued work, then joins.
class ThreadPool {
public:
    explicit ThreadPool(unsigned threads = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(TaskPriority priority, std::function<void()> work);
    // Blocks until every submitted task has finished.
    void waitIdle();

private:
    struct Task {
        int priority;
        std::uint64_t sequence;
        std::function<void()> work;
        bool operator<(const Task& other) const {
            if (priority != other.priority) return priority > other.priority;
            return sequence > other.sequence;
        }
    };
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::priority_queue<Task> tasks_;
    std::vector<std::thread> workers_;
    std::uint64_t sequence_ = 0;
    unsigned running_ = 0;
    bool stopping_ = false;
};

}  // namespace tilio
