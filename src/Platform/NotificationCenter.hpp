#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tilio {

class Scheduler;

struct Notification {
    std::string name;
    const void* object = nullptr;
    std::any userInfo;
};

// Removes its observer when destroyed (or on reset()). Safe to outlive the centre.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&&) noexcept = default;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }
    void reset();
    bool isActive() const { return static_cast<bool>(remove_); }

private:
    friend class NotificationCenter;
    explicit ObserverToken(std::function<void()> remove) : remove_(std::move(remove)) {}
    std::function<void()> remove_;
};

// Named notifications between components that do not hold each other.
// Observers filter by name and, optionally, by the posting object; they are
// called synchronously on the posting thread, or later on a scheduler's main queue.
class NotificationCenter {
public:
    enum class Delivery { synchronous, mainQueue };
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();

    // `object` null observes every sender. `scheduler` is used for mainQueue
    // delivery (the process scheduler when null).
    [[nodiscard]] ObserverToken addObserver(std::string name, const void* object, Handler handler,
                                            Delivery delivery = Delivery::synchronous,
                                            Scheduler* scheduler = nullptr);

    void post(const std::string& name, const void* object = nullptr, std::any userInfo = {});

    // The process's default centre; tests may replace it.
    static NotificationCenter& defaultCenter();
    static void setDefaultCenter(NotificationCenter* center);

private:
    struct Observer {
        std::uint64_t id;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
        Delivery delivery;
        Scheduler* scheduler;
        std::shared_ptr<bool> alive;  // guarded by State::mutex
    };
    struct State {
        std::mutex mutex;
        std::vector<Observer> observers;
        std::uint64_t nextID = 1;
    };
    std::shared_ptr<State> state_;
};

}  // namespace tilio
