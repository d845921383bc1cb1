/*
 * Grabs the launcher keys on the root window for each tap and turns their presses and releases
 * into system-defined events for the tap's callback. Each Tap keeps, for every launcher key it
 * managed to grab, that key's key codes and type. Taps start disabled and get events only after
 * enable. invalidate, which the destructor also runs, releases a tap's grabs.
 */
#include "Platform/X11/X11KeyEventTap.hpp"

#include <X11/XF86keysym.h>

#include <algorithm>

namespace tilio {

const std::vector<X11KeyEventTap::LauncherKey>& X11KeyEventTap::launcherKeys() {
    static const std::vector<LauncherKey> keys = {{XF86XK_LaunchA, 13}, {XF86XK_LaunchB, 129}};
    return keys;
}

X11KeyEventTap::X11KeyEventTap(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {
    if (connection_)
        keyHandler_ = connection_->addKeyHandler(
            [this](bool pressed, xcb_keycode_t keycode, std::uint16_t) { handleKey(pressed, keycode); });
}

X11KeyEventTap::~X11KeyEventTap() {
    while (!taps_.empty()) invalidate(taps_.begin()->first);
    if (connection_) connection_->removeHandler(keyHandler_);
}

std::optional<KeyEventTap::TapID> X11KeyEventTap::createTap(std::uint64_t eventMask, Callback callback) {
    // A tap gets no ID when its mask lacks systemDefined events or there is no connection.
    if (!connection_ || !(eventMask & maskFor(Event::systemDefined))) return std::nullopt;
    Tap tap{eventMask, std::move(callback), false, {}};
    for (const LauncherKey& key : launcherKeys()) {
        Grab grab{{}, key.keyType};
        if (connection_->grabKey(key.keysym, 0, grab.keycodes) == 0) tap.grabs.push_back(std::move(grab));
    }
    // Keys that fail to grab are left out; the tap exists only if at least one key was grabbed.
    if (tap.grabs.empty()) return std::nullopt;
    taps_[nextID_] = std::move(tap);
    return nextID_++;
}

void X11KeyEventTap::enable(TapID tap, bool enabled) {
    auto found = taps_.find(tap);
    if (found != taps_.end()) found->second.enabled = enabled;
}

void X11KeyEventTap::invalidate(TapID tap) {
    auto found = taps_.find(tap);
    if (found == taps_.end()) return;
    for (const Grab& grab : found->second.grabs) connection_->ungrabKey(grab.keycodes, 0);
    taps_.erase(found);
}

bool X11KeyEventTap::canGrabLauncherKeys() {
    if (!connection_) return false;
    // An existing tap already holds the keys, so a test grab is not tried.
    if (!taps_.empty()) return true;
    for (const LauncherKey& key : launcherKeys()) {
        std::vector<xcb_keycode_t> keycodes;
        if (connection_->grabKey(key.keysym, 0, keycodes) == 0) {
            // The test grab is released at once; it only shows that a key can be grabbed now.
            connection_->ungrabKey(keycodes, 0);
            return true;
        }
    }
    return false;
}

void X11KeyEventTap::handleKey(bool pressed, xcb_keycode_t keycode) {
    // The loop walks IDs and looks each one up again, instead of iterating taps_, so it stays
    // valid when a callback invalidates a tap.
    for (TapID id = 1; id < nextID_; ++id) {
        auto tap = taps_.find(id);
        if (tap == taps_.end() || !tap->second.enabled) continue;
        for (const Grab& grab : tap->second.grabs) {
            if (std::find(grab.keycodes.begin(), grab.keycodes.end(), keycode) == grab.keycodes.end()) continue;
            Event event;
            event.type = Event::systemDefined;
            event.subtype = 8;
            // Example: key type 13 pressed gives 13 << 16 | 10 << 8 = 854528.
            event.data1 = (grab.keyType << 16) | (std::int64_t{pressed ? 10 : 11} << 8);
            event.data2 = -1;
            auto callback = tap->second.callback;
            callback(event);
            // Each tap gets at most one event, but every enabled tap that holds the key gets its
            // own.
            break;
        }
    }
}

}  // namespace tilio
