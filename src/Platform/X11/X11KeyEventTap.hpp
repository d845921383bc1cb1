#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Input/KeyEventTap.hpp"
#include "Platform/X11/X11Connection.hpp"

namespace tilio {

// The launcher keys the X server knows (XF86LaunchA, XF86LaunchB), grabbed
// on the root window and reported as the system-defined special-key events
// the capture rule reads: subtype 8, data1 = key type << 16 | key state << 8
// (10 down, 11 up). A grabbed key reaches no other client, so "passing an
// event on" leaves it unused.
class X11KeyEventTap final : public KeyEventTap {
public:
    struct LauncherKey {
        std::uint32_t keysym;
        std::int64_t keyType;
    };
    static const std::vector<LauncherKey>& launcherKeys();

    explicit X11KeyEventTap(std::shared_ptr<X11Connection> connection);
    ~X11KeyEventTap() override;

    std::optional<TapID> createTap(std::uint64_t eventMask, Callback callback) override;
    void enable(TapID tap, bool enabled) override;
    void invalidate(TapID tap) override;

    // True while a tap holds its keys, or when at least one launcher key could be grabbed now.
    bool canGrabLauncherKeys();

private:
    struct Grab {
        std::vector<xcb_keycode_t> keycodes;
        std::int64_t keyType;
    };
    struct Tap {
        std::uint64_t mask;
        Callback callback;
        bool enabled = false;
        std::vector<Grab> grabs;
    };
    void handleKey(bool pressed, xcb_keycode_t keycode);

    std::shared_ptr<X11Connection> connection_;
    X11Connection::HandlerID keyHandler_ = 0;
    std::map<TapID, Tap> taps_;
    TapID nextID_ = 1;
};

}  // namespace tilio
