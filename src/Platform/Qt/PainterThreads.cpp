/*
 * Runs a numbered batch of work on a process-wide Qt thread pool and on the calling thread
 * together, and blocks until every index is finished. A heap-held Run is shared by all takers. Its
 * atomic counter hands out indexes, and its mutex-guarded count of finished indexes wakes the
 * caller when it reaches `count`. Helper tasks keep the Run alive through a shared_ptr, so a task
 * that starts after `run` returned finds every index taken and leaves at once.
 */
#include "Platform/Qt/PainterThreads.hpp"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tilio {

namespace {

QThreadPool& pool() {
    // Created once and never deleted. For example, 8 ideal threads give 7 pool threads and 2 give
    // 1. A negative expiry keeps idle threads alive between runs.
    static QThreadPool* threads = [] {
        auto* p = new QThreadPool;  // lives as long as the process
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 7));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *threads;
}

struct Run {
    int count = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;

    void markDone() {
        std::lock_guard lock(mutex);
        if (++done == count) finished.notify_all();
    }

    // A thread that starts after every index was taken touches nothing but this run.
    void take(const std::function<void(int, const std::function<int()>&)>* work) {
        const int first = next.fetch_add(1);
        if (first >= count) return;
        bool holding = true;
        // `holding` tracks whether this taker still owns an unfinished index. Asking for the next
        // index marks the held one done first, and a -1 answer leaves nothing to mark on return.
        const std::function<int()> takeNext = [&] {
            if (holding) markDone();
            const int index = next.fetch_add(1);
            holding = index < count;
            return holding ? index : -1;
        };
        (*work)(first, takeNext);
        if (holding) markDone();
    }
};

}  // namespace

int PainterThreads::threadCount() { return pool().maxThreadCount() + 1; }

void PainterThreads::run(int count, const std::function<void(int, const std::function<int()>&)>& work, int threads) {
    if (count <= 0) return;
    auto shared = std::make_shared<Run>();
    shared->count = count;
    const auto* job = &work;  // read only by threads that took an index, all of them done before returning
    // For count 10, 7 pool threads and threads 0, this is min(7, 9, 10), giving 7 helpers plus the
    // caller. For count 1 there are no helpers, and for threads 3 there are 2.
    const int helpers = std::min({pool().maxThreadCount(), count - 1, threads > 0 ? threads - 1 : count});
    for (int i = 0; i < helpers; ++i)
        pool().start([shared, job] { shared->take(job); });
    shared->take(job);
    std::unique_lock lock(shared->mutex);
    // The caller waits for finished indexes, not for helper tasks, so helpers that never got an
    // index are not awaited.
    shared->finished.wait(lock, [&] { return shared->done == shared->count; });
}

}  // namespace tilio
