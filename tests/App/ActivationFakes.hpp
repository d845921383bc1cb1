#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "Platform/Input/AccessibilityTrust.hpp"
#include "Platform/Input/HotKeyRegistrar.hpp"
#include "Platform/Input/KeyEventTap.hpp"
#include "Platform/Input/MouseEventMonitor.hpp"
#include "Platform/ScreenList.hpp"

namespace tilio::testing {

class FakeHotKeyRegistrar final : public HotKeyRegistrar {
public:
    struct Registration {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        Handlers handlers;
    };
    bool available = true;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> refusals;  // key → status code
    std::map<HotKeyID, Registration> registrations;
    // Counts every registration attempt, refused or not.
    int registerCalls = 0;

    bool isAvailable() const override { return available; }
    // A refused pair returns its status and leaves no registration. Otherwise the handlers are
    // stored under the next ID, which is returned.
    Result<HotKeyID, HotKeyStatus> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                  Handlers handlers) override {
        ++registerCalls;
        auto refused = refusals.find({keyCode, modifiers});
        if (refused != refusals.end()) return HotKeyStatus{refused->second};
        registrations[nextID_] = {keyCode, modifiers, std::move(handlers)};
        return nextID_++;
    }
    void unregisterHotKey(HotKeyID id) override { registrations.erase(id); }

    // Linear search by exact key code and modifier pair; the lowest-ID match wins.
    const Registration* find(std::uint32_t keyCode, std::uint32_t modifiers) const {
        for (const auto& [id, r] : registrations)
            if (r.keyCode == keyCode && r.modifiers == modifiers) return &r;
        return nullptr;
    }
    // Presses (and releases) a registered key; false when nothing holds it.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers) {
        const Registration* r = find(keyCode, modifiers);
        if (!r) return false;
        // The handlers are copied first, because a handler may unregister the key and erase the
        // entry that r points to.
        auto handlers = r->handlers;
        if (handlers.pressed) handlers.pressed();
        if (handlers.released) handlers.released();
        return true;
    }

private:
    HotKeyID nextID_ = 1;
};

class FakeKeyEventTap final : public KeyEventTap {
public:
    // When set, createTap returns no ID and records neither a mask nor a callback.
    bool refuses = false;
    std::map<TapID, Callback> taps;
    std::map<TapID, bool> enabled;
    // The event mask of each created tap, in creation order.
    std::vector<std::uint64_t> masks;

    std::optional<TapID> createTap(std::uint64_t eventMask, Callback callback) override {
        if (refuses) return std::nullopt;
        masks.push_back(eventMask);
        taps[nextID_] = std::move(callback);
        return nextID_++;
    }
    void enable(TapID tap, bool on) override { enabled[tap] = on; }
    void invalidate(TapID tap) override {
        taps.erase(tap);
        enabled.erase(tap);
    }
    // Offers an event to the tap; nullopt without a tap, else whether it was passed on.
    std::optional<bool> deliver(const Event& event) {
        if (taps.empty()) return std::nullopt;
        // Only the tap with the lowest ID sees the event. Its callback is copied in case it
        // invalidates its own tap.
        auto callback = taps.begin()->second;
        return callback(event);
    }

private:
    TapID nextID_ = 1;
};

class FakeAccessibilityTrust final : public AccessibilityTrust {
public:
    bool trusted = true;
    int requests = 0;
    bool isProcessTrusted() const override { return trusted; }
    void requestTrust() override { ++requests; }
};

class FakeMouseEventMonitor final : public MouseEventMonitor {
public:
    struct Monitor {
        bool global;
        std::uint64_t mask;
        std::function<void()> handler;
    };
    std::map<MonitorID, Monitor> monitors;
    std::optional<ScreenPoint> location;

    MonitorID addGlobalMonitor(std::uint64_t mask, std::function<void()> handler) override {
        monitors[nextID_] = {true, mask, std::move(handler)};
        return nextID_++;
    }
    MonitorID addLocalMonitor(std::uint64_t mask, std::function<void()> handler) override {
        monitors[nextID_] = {false, mask, std::move(handler)};
        return nextID_++;
    }
    void removeMonitor(MonitorID monitor) override { monitors.erase(monitor); }
    // nullopt until moveTo() has been called.
    std::optional<ScreenPoint> mouseLocation() const override { return location; }

    // Moves the pointer; the global monitors see it, as for a move over another application.
    void moveTo(double x, double y) {
        location = ScreenPoint{x, y};
        // Handlers are collected before any runs, so one that adds or removes a monitor cannot
        // disturb the loop. Local monitors are not called.
        std::vector<std::function<void()>> handlers;
        for (const auto& [id, m] : monitors)
            if (m.global) handlers.push_back(m.handler);
        for (auto& handler : handlers) handler();
    }

private:
    MonitorID nextID_ = 1;
};

class FakeScreenList final : public ScreenList {
public:
    // A single 1440 × 900 screen at the origin unless a test replaces it.
    std::vector<ScreenRect> frames = {{0, 0, 1440, 900}};
    std::vector<ScreenRect> screens() const override { return frames; }
};

}  // namespace tilio::testing
