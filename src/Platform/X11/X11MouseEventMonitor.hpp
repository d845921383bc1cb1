#pragma once

#include <map>
#include <memory>
#include <optional>

#include "Platform/Input/MouseEventMonitor.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11ScreenList.hpp"

namespace tilio {

// Pointer movement anywhere on the X display, from XInput 2 raw motion (or,
// without it, a look at the pointer every 50 ms while a monitor exists).
// Raw motion already covers the program's own windows, so local monitors
// receive nothing of their own.
class X11MouseEventMonitor final : public MouseEventMonitor {
public:
    X11MouseEventMonitor(std::shared_ptr<X11Connection> connection, const X11ScreenList& screens);
    ~X11MouseEventMonitor() override;

    MonitorID addGlobalMonitor(std::uint64_t eventMask, std::function<void()> handler) override;
    MonitorID addLocalMonitor(std::uint64_t eventMask, std::function<void()> handler) override;
    void removeMonitor(MonitorID monitor) override;
    std::optional<ScreenPoint> mouseLocation() const override;

private:
    void poll();

    std::shared_ptr<X11Connection> connection_;
    const X11ScreenList& screens_;
    std::map<MonitorID, X11Connection::HandlerID> rawMotion_;
    std::map<MonitorID, std::function<void()>> polled_;
    std::optional<std::pair<int, int>> lastPolled_;
    CancelHandle pollTimer_;
    MonitorID nextID_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilio
