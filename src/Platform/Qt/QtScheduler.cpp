#include "Platform/Qt/QtScheduler.hpp"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace tilio {

QtScheduler::QtScheduler(const Clock& clock, unsigned threads)
    : clock_(clock), context_(new QObject()), pool_(threads) {}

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
    const double due = clock_.now() + std::max(seconds, 0.0);
    if (isMainThread()) {
        startTimer(due, handle, std::move(fn));
    } else {
        post([this, due, handle, fn = std::move(fn)]() mutable { startTimer(due, handle, std::move(fn)); });
    }
    return handle;
}

void QtScheduler::startTimer(double due, CancelHandle handle, std::function<void()> fn) {
    if (handle.isCancelled()) return;
    auto fire = [this, due, handle, fn = std::move(fn)]() mutable {
        if (handle.isCancelled()) return;
        // Timers may wake a hair early against our clock; wait out the rest.
        if (clock_.now() < due) {
            startTimer(due, handle, std::move(fn));
            return;
        }
        fn();
    };
    const double remaining = std::max(due - clock_.now(), 0.0);
    QTimer::singleShot(static_cast<int>(std::ceil(remaining * 1000.0)), Qt::PreciseTimer, context_, std::move(fire));
}

CancelHandle QtScheduler::postRepeating(double interval, std::function<void()> fn) {
    auto handle = CancelHandle::make();
    interval = std::max(interval, 0.001);
    if (isMainThread()) {
        startRepeatingTimer(interval, handle, std::move(fn));
    } else {
        post([this, interval, handle, fn = std::move(fn)]() mutable {
            startRepeatingTimer(interval, handle, std::move(fn));
        });
    }
    return handle;
}

void QtScheduler::startRepeatingTimer(double interval, CancelHandle handle, std::function<void()> fn) {
    if (handle.isCancelled()) return;
    auto* timer = new QTimer(context_);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(1, static_cast<int>(std::lround(interval * 1000.0))));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handle, fn = std::move(fn)] {
        if (handle.isCancelled()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        fn();
    });
    timer->start();
}

void QtScheduler::runInBackground(TaskPriority priority, std::function<void()> work) {
    pool_.submit(priority, std::move(work));
}

bool QtScheduler::isMainThread() const { return QThread::currentThread() == context_->thread(); }

}  // namespace tilio
