#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "App/TilioGlobalTrackpadGestureEvent.hpp"

namespace tilio {

class Scheduler;

// Hands gesture events from a device thread to the main queue, in order.
// `changed` events coalesce: only the latest waits, a `began` drops it, and a
// `committed`/`cancelled` of the same direction delivers it first. At most one
// flush is pending on the main queue at a time. Create with std::make_shared:
// pending flushes hold the dispatcher weakly.
class TilioTrackpadGestureEventDispatcher : public std::enable_shared_from_this<TilioTrackpadGestureEventDispatcher> {
public:
    using Event = TilioGlobalTrackpadGestureEvent;
    using Callback = std::function<void(const Event&)>;

    TilioTrackpadGestureEventDispatcher(Callback onGestureEvent, Scheduler& scheduler);

    // Any thread.
    void enqueue(const Event& event);
    // Main thread; scheduled by enqueue().
    void flush();

private:
    Callback onGestureEvent_;
    Scheduler& scheduler_;
    std::mutex lock_;
    std::vector<Event> queuedEvents_;
    std::optional<Event> pendingChangedEvent_;
    bool isFlushScheduled_ = false;
};

}  // namespace tilio
