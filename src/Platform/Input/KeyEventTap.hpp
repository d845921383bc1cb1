#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tilio {

// Sees key events before the focused application does, and may swallow them.
class KeyEventTap {
public:
    using TapID = std::uint64_t;

    // One event as the tap sees it.
    struct Event {
        static constexpr std::uint32_t keyDown = 10;
        static constexpr std::uint32_t systemDefined = 14;
        static constexpr std::uint32_t tapDisabledByTimeout = 0xFFFFFFFEu;
        static constexpr std::uint32_t tapDisabledByUserInput = 0xFFFFFFFFu;

        std::uint32_t type = 0;
        std::int64_t keyCode = 0;  // key-down events
        // System-defined events: whether the event could be read as one, and its fields.
        bool isReadable = true;
        std::int16_t subtype = 0;
        std::int64_t data1 = 0;
        std::int64_t data2 = 0;
    };
    // Returns true to pass the event on, false to swallow it. Runs on the main queue.
    using Callback = std::function<bool(const Event&)>;

    static constexpr std::uint64_t maskFor(std::uint32_t type) { return std::uint64_t{1} << type; }

    virtual ~KeyEventTap() = default;

    // nullopt when the tap cannot be made.
    virtual std::optional<TapID> createTap(std::uint64_t eventMask, Callback callback) = 0;
    virtual void enable(TapID tap, bool enabled) = 0;
    // The callback never runs again once this returns.
    virtual void invalidate(TapID tap) = 0;
};

}  // namespace tilio
