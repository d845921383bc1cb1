/*
 * Reports pointer movement to global monitors. It uses the connection's raw motion handlers, or,
 * when the server has no raw motion, polls the pointer position on the connection's scheduler.
 * Each raw-motion monitor owns a connection handler. Polled monitors share one timer that runs
 * while any of them exists and fires all of them when the position changes.
 */
#include "Platform/X11/X11MouseEventMonitor.hpp"

#include <vector>

namespace tilio {

namespace {
constexpr double pollInterval = 0.05;
}

X11MouseEventMonitor::X11MouseEventMonitor(std::shared_ptr<X11Connection> connection, const X11ScreenList& screens)
    : connection_(std::move(connection)), screens_(screens) {}

X11MouseEventMonitor::~X11MouseEventMonitor() {
    pollTimer_.cancel();
    if (connection_)
        for (const auto& [id, handler] : rawMotion_) connection_->removeHandler(handler);
}

MouseEventMonitor::MonitorID X11MouseEventMonitor::addGlobalMonitor(std::uint64_t, std::function<void()> handler) {
    const MonitorID id = nextID_++;
    // Without a connection the ID is still handed out, but nothing is watched.
    if (!connection_) return id;
    if (connection_->hasRawMotion()) {
        rawMotion_[id] = connection_->addMotionHandler(std::move(handler));
        return id;
    }
    polled_[id] = std::move(handler);
    // Only the first polled monitor starts the timer; later ones join the running loop.
    if (polled_.size() == 1) poll();
    return id;
}

MouseEventMonitor::MonitorID X11MouseEventMonitor::addLocalMonitor(std::uint64_t, std::function<void()>) {
    return nextID_++;
}

void X11MouseEventMonitor::removeMonitor(MonitorID monitor) {
    auto raw = rawMotion_.find(monitor);
    if (raw != rawMotion_.end()) {
        connection_->removeHandler(raw->second);
        rawMotion_.erase(raw);
    }
    if (polled_.erase(monitor) && polled_.empty()) {
        pollTimer_.cancel();
        // Clearing the last position makes the next first poll only record the pointer.
        lastPolled_.reset();
    }
}

std::optional<ScreenPoint> X11MouseEventMonitor::mouseLocation() const {
    if (!connection_) return std::nullopt;
    auto position = connection_->pointerPosition();
    if (!position) return std::nullopt;
    return screens_.toGlobal(position->first, position->second);
}

void X11MouseEventMonitor::poll() {
    auto position = connection_->pointerPosition();
    if (position && position != lastPolled_) {
        const bool first = !lastPolled_;
        lastPolled_ = position;
        // The first reading only seeds lastPolled_, so starting to poll fires no handler.
        if (!first) {
            std::vector<std::function<void()>> handlers;
            // The handlers are copied first, so one that removes a monitor does not disturb this
            // loop.
            for (const auto& [id, handler] : polled_) handlers.push_back(handler);
            for (auto& handler : handlers) handler();
        }
    }
    if (polled_.empty()) return;
    // The weak pointer expires once this object is destroyed, so a scheduled poll that still runs
    // does nothing.
    std::weak_ptr<bool> alive = alive_;
    pollTimer_ = connection_->scheduler().postAfter(pollInterval, [this, alive] {
        if (alive.lock() && !polled_.empty()) poll();
    });
}

}  // namespace tilio
