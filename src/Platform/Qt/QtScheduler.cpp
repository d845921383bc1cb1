#include "Platform/Qt/QtScheduler.hpp"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tilio {

namespace {

// Earliest due first, and in posting order at the same due time.
bool later(const auto& a, const auto& b) { return a.due != b.due ? a.due > b.due : a.sequence > b.sequence; }

}  // namespace

QtScheduler::QtScheduler(const Clock& clock, unsigned threads)
    : clock_(clock), context_(new QObject()), timer_(new QTimer(context_)), pool_(threads) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, context_, [this] { fireDue(); });
}

QtScheduler::~QtScheduler() {
    pool_.waitIdle();
    delete context_;
    if (&Scheduler::main() == this) Scheduler::setMain(nullptr);
}

void QtScheduler::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

CancelHandle QtScheduler::postAfter(double seconds, std::function<void()> fn) {
    auto handle = CancelHandle::make();
    Timer timer{clock_.now() + std::max(seconds, 0.0), 0, handle, std::move(fn)};
    if (isMainThread()) add(std::move(timer));
    else post([this, timer = std::move(timer)]() mutable { add(std::move(timer)); });
    return handle;
}

void QtScheduler::add(Timer timer) {
    if (timer.handle.isCancelled()) return;
    // Cancelled posts leave when as many new ones came as were kept at the last sweep: each costs a
    // constant share of a sweep, and nothing once it is gone.
    if (timers_.size() >= sweepAt_) {
        std::erase_if(timers_, [](const Timer& t) { return t.handle.isCancelled(); });
        std::make_heap(timers_.begin(), timers_.end(), later<Timer, Timer>);
        sweepAt_ = std::max<std::size_t>(64, timers_.size() * 2);
    }
    timer.sequence = sequence_++;
    const bool earliest = timers_.empty() || later(timers_.front(), timer);
    timers_.push_back(std::move(timer));
    std::push_heap(timers_.begin(), timers_.end(), later<Timer, Timer>);
    if (earliest) arm();
}

void QtScheduler::fireDue() {
    // Those posted from here on wait for the next turn of the event loop, as a post of no delay repeated
    // from its own run would hold the loop for ever.
    const std::uint64_t postedBefore = sequence_;
    while (!timers_.empty()) {
        const Timer& first = timers_.front();
        if (first.handle.isCancelled()) {
            std::pop_heap(timers_.begin(), timers_.end(), later<Timer, Timer>);
            timers_.pop_back();
            continue;
        }
        // The Qt timer may wake a hair early against our clock; it waits out the rest.
        if (first.due > clock_.now() || first.sequence >= postedBefore) break;
        std::pop_heap(timers_.begin(), timers_.end(), later<Timer, Timer>);
        Timer due = std::move(timers_.back());
        timers_.pop_back();
        // Armed for the next before this one runs, so that a nested event loop inside it still fires the rest.
        arm();
        due.fn();
    }
    arm();
}

void QtScheduler::arm() {
    while (!timers_.empty() && timers_.front().handle.isCancelled()) {
        std::pop_heap(timers_.begin(), timers_.end(), later<Timer, Timer>);
        timers_.pop_back();
    }
    if (timers_.empty()) {
        timer_->stop();
        return;
    }
    // A day at the most: a Qt timer counts in int milliseconds, and one that wakes early is armed again.
    const double remaining = std::clamp(timers_.front().due - clock_.now(), 0.0, 86400.0);
    timer_->start(static_cast<int>(std::ceil(remaining * 1000.0)));
}

void QtScheduler::runInBackground(TaskPriority priority, std::function<void()> work) {
    pool_.submit(priority, std::move(work));
}

bool QtScheduler::isMainThread() const { return QThread::currentThread() == context_->thread(); }

}  // namespace tilio
