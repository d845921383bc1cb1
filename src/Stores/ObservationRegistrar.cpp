/*
 * Keeps a registrar's observers in a State held by shared_ptr, so tokens and tracking
 * subscriptions reach it only through weak_ptr and become no-ops once the registrar is gone.
 * didChange calls observers from a snapshot and rechecks each against the live list before calling
 * it. track installs a thread-local access list, runs the read, and subscribes one shared
 * once-only callback to each distinct registrar and field it saw.
 */
#include "Stores/ObservationRegistrar.hpp"

#include <algorithm>

namespace tilio {

struct ObservationRegistrar::State {
    struct Observer {
        std::uint64_t id;
        Field field;
        // Held by shared_ptr so snapshot copies share one callable.
        std::shared_ptr<std::function<void()>> onChange;
    };
    std::vector<Observer> observers;
    // Ids only grow, so a removed subscription is never mistaken for a later one in contains.
    std::uint64_t nextID = 1;
    bool ownerAlive = true;

    void remove(std::uint64_t id) {
        std::erase_if(observers, [&](const Observer& o) { return o.id == id; });
    }
    bool contains(std::uint64_t id) const {
        return std::any_of(observers.begin(), observers.end(), [&](const Observer& o) { return o.id == id; });
    }
};

thread_local std::vector<ObservationTracking::Access>* ObservationTracking::current_ = nullptr;

ObservationRegistrar::ObservationRegistrar() : state_(std::make_shared<State>()) {}
ObservationRegistrar::~ObservationRegistrar() {
    // A didChange further up the stack still holds the state and stops before its next observer on
    // seeing this flag.
    state_->ownerAlive = false;
    state_->observers.clear();
}

ObservationToken ObservationRegistrar::observe(Field field, std::function<void()> onChange) {
    const auto id = state_->nextID++;
    state_->observers.push_back({id, field, std::make_shared<std::function<void()>>(std::move(onChange))});
    return ObservationToken([weak = std::weak_ptr<State>(state_), id] {
        if (auto state = weak.lock()) state->remove(id);
    });
}

void ObservationRegistrar::access(Field field) const {
    if (auto* accesses = ObservationTracking::current_) accesses->push_back({state_, field});
}

void ObservationRegistrar::didChange(Field field) const { didChange(std::vector<Field>{field}); }

void ObservationRegistrar::didChange(const std::vector<Field>& fields) const {
    // Work on a snapshot held by this call: an observer may destroy the registrar.
    const auto state = state_;
    std::vector<State::Observer> snapshot;
    // The snapshot goes field by field, then in subscription order; an observer of two listed
    // fields is called twice, and observers added during the calls are not in it.
    for (const auto field : fields)
        for (const auto& observer : state->observers)
            if (observer.field == field) snapshot.push_back(observer);
    for (const auto& observer : snapshot) {
        if (!state->ownerAlive) return;
        if (!state->contains(observer.id)) continue;  // ended by an earlier observer
        (*observer.onChange)();
    }
}

std::size_t ObservationRegistrar::observerCount(Field field) const {
    return static_cast<std::size_t>(std::count_if(state_->observers.begin(), state_->observers.end(),
                                                  [&](const State::Observer& o) { return o.field == field; }));
}

ObservationTracking ObservationTracking::track(const std::function<void()>& read, std::function<void()> onChange) {
    std::vector<Access> accesses;
    // The outer scope's list is restored on both paths, so nested tracking records reads only into
    // the innermost scope.
    auto* outer = std::exchange(current_, &accesses);
    try {
        read();
    } catch (...) {
        current_ = outer;
        throw;
    }
    current_ = outer;

    ObservationTracking tracking;
    // One shared flag so that only the first change is reported.
    auto fired = std::make_shared<bool>(false);
    auto callback = std::make_shared<std::function<void()>>(std::move(onChange));
    std::vector<std::pair<ObservationRegistrar::State*, ObservationRegistrar::Field>> seen;
    for (const auto& access : accesses) {
        auto state = access.registrar.lock();
        // Registrars destroyed before read returned are skipped.
        if (!state) continue;
        const auto key = std::make_pair(state.get(), access.field);
        // One subscription per registrar and field however often it was read; trackedFieldCount
        // counts these pairs.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        const auto id = state->nextID++;
        state->observers.push_back({id, access.field, std::make_shared<std::function<void()>>([fired, callback] {
                                        // After the first change the remaining subscriptions stay
                                        // registered but return at once until their tokens end.
                                        if (*fired) return;
                                        *fired = true;
                                        (*callback)();
                                    })});
        tracking.tokens_.emplace_back([weak = std::weak_ptr<ObservationRegistrar::State>(state), id] {
            if (auto s = weak.lock()) s->remove(id);
        });
    }
    return tracking;
}

}  // namespace tilio
