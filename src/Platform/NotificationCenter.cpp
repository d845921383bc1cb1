/*
 * Delivers named notifications to observers kept in a State shared behind a mutex. addObserver
 * returns a token whose removal closure holds only a weak pointer to that State, so removing
 * through it after the centre is gone does nothing. post copies the matching observers under the
 * lock and calls them after releasing it. Before each call it checks the observer's alive flag, so
 * an observer removed in the meantime, including before a queued delivery runs, is skipped.
 */
#include "Platform/NotificationCenter.hpp"

#include <algorithm>
#include <atomic>

#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

namespace {
std::atomic<NotificationCenter*> gDefaultCenter{nullptr};

NotificationCenter& fallbackCenter() {
    static NotificationCenter center;
    return center;
}
}

// Resets first, so the observer this token already held is removed before it takes over the
// other's.
ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        remove_ = std::move(other.remove_);
        other.remove_ = nullptr;
    }
    return *this;
}

void ObserverToken::reset() {
    if (remove_) {
        // The closure is moved out and the member cleared before the call, so a reset reached
        // again during the call finds nothing to do.
        auto remove = std::move(remove_);
        remove_ = nullptr;
        remove();
    }
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() {
    NotificationCenter* self = this;
    // Clears the default only while it still points at this centre; destroying any other centre
    // leaves the default as it is.
    gDefaultCenter.compare_exchange_strong(self, nullptr);
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object, Handler handler,
                                              Delivery delivery, Scheduler* scheduler) {
    std::lock_guard lock(state_->mutex);
    std::uint64_t id = state_->nextID++;
    // Shared by the observer entry, the removal closure and every pending delivery; removal sets
    // it false under the mutex.
    auto alive = std::make_shared<bool>(true);
    state_->observers.push_back(Observer{id, std::move(name), object,
                                         std::make_shared<Handler>(std::move(handler)), delivery,
                                         scheduler, alive});
    std::weak_ptr<State> weak = state_;
    return ObserverToken([weak, id, alive] {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        *alive = false;
        auto& list = state->observers;
        list.erase(std::remove_if(list.begin(), list.end(), [id](const Observer& o) { return o.id == id; }),
                   list.end());
    });
}

void NotificationCenter::post(const std::string& name, const void* object, std::any userInfo) {
    // Handlers run outside the lock, so a handler may add or remove observers or post again.
    std::vector<Observer> matching;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& observer : state_->observers)
            if (observer.name == name && (observer.object == nullptr || observer.object == object))
                matching.push_back(observer);
    }
    // One notification object is shared by every deferred delivery of this post.
    auto notification = std::make_shared<Notification>(Notification{name, object, std::move(userInfo)});
    std::weak_ptr<State> weak = state_;
    for (const auto& observer : matching) {
        auto isAlive = [weak, alive = observer.alive] {
            auto state = weak.lock();
            if (!state) return false;
            std::lock_guard lock(state->mutex);
            return *alive;
        };
        if (observer.delivery == Delivery::synchronous) {
            if (isAlive()) (*observer.handler)(*notification);
        } else {
            Scheduler& scheduler = observer.scheduler ? *observer.scheduler : Scheduler::main();
            scheduler.post([handler = observer.handler, notification, isAlive] {
                if (isAlive()) (*handler)(*notification);
            });
        }
    }
}

NotificationCenter& NotificationCenter::defaultCenter() {
    if (NotificationCenter* center = gDefaultCenter.load()) return *center;
    return fallbackCenter();
}

void NotificationCenter::setDefaultCenter(NotificationCenter* center) { gDefaultCenter = center; }

}  // namespace tilio
