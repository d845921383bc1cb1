#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tilio {

// Ends one subscription when destroyed or reset. Safe to outlive the
// observable it was taken from. Move-only.
class ObservationToken {
public:
    ObservationToken() = default;
    explicit ObservationToken(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ObservationToken(ObservationToken&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    ObservationToken& operator=(ObservationToken&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;
    ~ObservationToken() { reset(); }

    void reset() {
        if (auto cancel = std::exchange(cancel_, {})) cancel();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// Per-field observer lists of one observable object (fields are small
// integers chosen by the owner). Observers are told after a field changed,
// on the owner's thread, in subscription order. An observer may end any
// subscription, add new ones (they hear from the next change on) or destroy
// the owner while it is being told.
//
// Reads can be tracked: while an ObservationTracking scope is active on a
// thread, every field its owner reports through access() is remembered, and
// the scope can then subscribe to exactly those fields.
class ObservationRegistrar {
public:
    using Field = int;

    ObservationRegistrar();
    ~ObservationRegistrar();
    ObservationRegistrar(const ObservationRegistrar&) = delete;
    ObservationRegistrar& operator=(const ObservationRegistrar&) = delete;

    [[nodiscard]] ObservationToken observe(Field field, std::function<void()> onChange);
    // The owner calls this on every read of an observed field.
    void access(Field field) const;
    // The owner calls this after a field changed. Does not touch the
    // registrar after an observer destroyed it.
    void didChange(Field field) const;
    void didChange(const std::vector<Field>& fields) const;

    std::size_t observerCount(Field field) const;

private:
    friend class ObservationTracking;
    struct State;
    std::shared_ptr<State> state_;
};

// Records the observed fields read while `read` runs; onChange is called
// once, at the first change of any of them after the call, and the
// subscriptions end with the returned object (or after that first change).
class ObservationTracking {
public:
    ObservationTracking() = default;
    ObservationTracking(ObservationTracking&&) noexcept = default;
    ObservationTracking& operator=(ObservationTracking&&) noexcept = default;

    static ObservationTracking track(const std::function<void()>& read, std::function<void()> onChange);

    std::size_t trackedFieldCount() const { return tokens_.size(); }
    void cancel() { tokens_.clear(); }

private:
    friend class ObservationRegistrar;
    struct Access {
        std::weak_ptr<ObservationRegistrar::State> registrar;
        ObservationRegistrar::Field field;
    };
    static thread_local std::vector<Access>* current_;
    std::vector<ObservationToken> tokens_;
};

}  // namespace tilio
