/*
 * Moves gesture events from any thread onto the main queue in two posts. enqueue() files each
 * event under the lock and posts a flush only when none is pending. flush() takes the batch and
 * the waiting `changed` event under the lock, then posts one task that calls the callback for each
 * event outside the lock, so the callback may enqueue again.
 */
#include "App/TilioTrackpadGestureEventDispatcher.hpp"

#include <utility>

#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

TilioTrackpadGestureEventDispatcher::TilioTrackpadGestureEventDispatcher(Callback onGestureEvent,
                                                                         Scheduler& scheduler)
    : onGestureEvent_(std::move(onGestureEvent)), scheduler_(scheduler) {}

void TilioTrackpadGestureEventDispatcher::enqueue(const Event& event) {
    bool scheduleFlush = false;
    {
        std::lock_guard guard(lock_);
        switch (event.kind) {
            case Event::Kind::committed:
            case Event::Kind::cancelled:
                // A waiting `changed` event of another direction is dropped, not delivered. For
                // example, changed(in) followed by committed(out) queues only the commit.
                if (pendingChangedEvent_ && pendingChangedEvent_->direction == event.direction)
                    queuedEvents_.push_back(*pendingChangedEvent_);
                pendingChangedEvent_.reset();
                queuedEvents_.push_back(event);
                break;
            case Event::Kind::changed:
                pendingChangedEvent_ = event;
                break;
            case Event::Kind::began:
                pendingChangedEvent_.reset();
                queuedEvents_.push_back(event);
                break;
        }
        // The flag is set under the lock, so a burst of enqueues costs one posted flush until
        // flush() clears it.
        if (!isFlushScheduled_) {
            isFlushScheduled_ = true;
            scheduleFlush = true;
        }
    }
    if (scheduleFlush) {
        // The flush task holds the dispatcher weakly, so a dispatcher destroyed before the flush
        // runs is skipped.
        std::weak_ptr<TilioTrackpadGestureEventDispatcher> weak = weak_from_this();
        scheduler_.post([weak] {
            if (auto self = weak.lock()) self->flush();
        });
    }
}

void TilioTrackpadGestureEventDispatcher::flush() {
    std::vector<Event> events;
    {
        std::lock_guard guard(lock_);
        events.swap(queuedEvents_);
        // Keeping the old capacity spares the next burst from growing the vector again.
        queuedEvents_.reserve(events.capacity());
        // The waiting `changed` event is always newer than every queued one, because `began` and
        // commits clear it, so appending it last keeps the order.
        if (pendingChangedEvent_) {
            events.push_back(*pendingChangedEvent_);
            pendingChangedEvent_.reset();
        }
        isFlushScheduled_ = false;
    }
    if (events.empty()) return;
    // The callback is copied into the task, so the batch is still delivered if the dispatcher goes
    // away first.
    scheduler_.post([callback = onGestureEvent_, events = std::move(events)] {
        for (const auto& event : events) callback(event);
    });
}

}  // namespace tilio
