#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Platform/ScreenRect.hpp"

namespace tilio {

// Pointer movement anywhere (global monitors) or over this program's own
// windows (local monitors), and the pointer's position. Handlers run on the
// main queue and never after removeMonitor() returns.
class MouseEventMonitor {
public:
    using MonitorID = std::uint64_t;

    static constexpr std::uint64_t mouseMovedMask = std::uint64_t{1} << 5;
    static constexpr std::uint64_t leftMouseDraggedMask = std::uint64_t{1} << 6;
    static constexpr std::uint64_t rightMouseDraggedMask = std::uint64_t{1} << 7;

    virtual ~MouseEventMonitor() = default;

    virtual MonitorID addGlobalMonitor(std::uint64_t eventMask, std::function<void()> handler) = 0;
    virtual MonitorID addLocalMonitor(std::uint64_t eventMask, std::function<void()> handler) = 0;
    virtual void removeMonitor(MonitorID monitor) = 0;
    // The pointer's current position in global screen coordinates; nullopt
    // when it cannot be read (never a made-up position, which could be a corner).
    virtual std::optional<ScreenPoint> mouseLocation() const = 0;
};

}  // namespace tilio
