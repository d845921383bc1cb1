/*
 * Turns stored shortcuts into passive key grabs on a shared X11Connection and passes the key
 * events it delivers to each registration's pressed and released handlers. registrations_ holds
 * each registration's keysym, modifier mask and the key codes its grab covers now. held_ records
 * which registration took each pressed key. The constructor hooks handleKey to key events and
 * grabAgain to mapping changes; the destructor unhooks both before releasing any grab.
 */
#include "Platform/X11/X11HotKeyRegistrar.hpp"

#include <algorithm>

#include "Platform/X11/X11KeyMapping.hpp"

namespace tilio {

X11HotKeyRegistrar::X11HotKeyRegistrar(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
    if (!connection_) return;
    // The handlers capture this, so the destructor removes them before the object goes.
    keyHandler_ = connection_->addKeyHandler(
        [this](bool pressed, xcb_keycode_t keycode, std::uint16_t state) { handleKey(pressed, keycode, state); });
    mappingHandler_ = connection_->addMappingHandler([this] { grabAgain(); });
}

X11HotKeyRegistrar::~X11HotKeyRegistrar() {
    if (!connection_) return;
    connection_->removeHandler(keyHandler_);
    connection_->removeHandler(mappingHandler_);
    for (const auto& [id, registration] : registrations_)
        connection_->ungrabKey(registration.keycodes, registration.modifiers);
}

Result<HotKeyRegistrar::HotKeyID, HotKeyStatus> X11HotKeyRegistrar::registerHotKey(std::uint32_t keyCode,
                                                                                    std::uint32_t modifiers,
                                                                                    Handlers handlers) {
    // Without a connection or a known key code no grab is tried; both cases give the keysymMissing
    // status.
    if (!connection_) return HotKeyStatus{X11Connection::keysymMissing};
    auto keysym = X11KeyMapping::keysymForKeyCode(keyCode);
    if (!keysym) return HotKeyStatus{X11Connection::keysymMissing};
    const std::uint16_t mask = X11KeyMapping::modifierMaskFor(modifiers);
    Registration registration{*keysym, {}, mask, std::move(handlers)};
    // grabKey fills registration.keycodes with the key codes that now produce the keysym; a
    // nonzero status is returned unchanged as the failure.
    const int status = connection_->grabKey(*keysym, mask, registration.keycodes);
    if (status != 0) return HotKeyStatus{status};
    registrations_[nextID_] = std::move(registration);
    return nextID_++;
}

void X11HotKeyRegistrar::unregisterHotKey(HotKeyID id) {
    auto found = registrations_.find(id);
    if (found == registrations_.end()) return;
    const Registration gone = std::move(found->second);
    registrations_.erase(found);
    // The server keeps one grab a key for this connection: it goes only with the last owner of the key.
    std::vector<xcb_keycode_t> unowned;
    for (xcb_keycode_t keycode : gone.keycodes) {
        const bool owned = std::any_of(registrations_.begin(), registrations_.end(), [&](const auto& entry) {
            const Registration& other = entry.second;
            return other.modifiers == gone.modifiers &&
                   std::find(other.keycodes.begin(), other.keycodes.end(), keycode) != other.keycodes.end();
        });
        if (!owned) unowned.push_back(keycode);
    }
    if (connection_ && !unowned.empty()) connection_->ungrabKey(unowned, gone.modifiers);
    // A key still held for this registration gets no release call later.
    std::erase_if(held_, [id](const auto& entry) { return entry.second == id; });
}

void X11HotKeyRegistrar::grabAgain() {
    // After the change, held key codes may produce other keysyms, so pending releases are dropped.
    held_.clear();
    // Every old grab goes before any new one, or a shared key would lose its grab again.
    for (auto& [id, registration] : registrations_) {
        connection_->ungrabKey(registration.keycodes, registration.modifiers);
        registration.keycodes.clear();
    }
    for (auto& [id, registration] : registrations_)
        if (connection_->grabKey(registration.keysym, registration.modifiers, registration.keycodes) != 0)
            registration.keycodes.clear();
}

void X11HotKeyRegistrar::handleKey(bool pressed, xcb_keycode_t keycode, std::uint16_t state) {
    if (!pressed) {
        auto held = held_.find(keycode);
        if (held == held_.end()) return;
        const HotKeyID id = held->second;
        held_.erase(held);
        auto found = registrations_.find(id);
        if (found == registrations_.end()) return;
        // The handler is copied before the call, so a handler that unregisters its own hot key
        // does not destroy the function while it runs.
        auto released = found->second.handlers.released;
        if (released) released();
        return;
    }
    // Only the four shortcut modifiers count. With Shift and Lock down (state 0x3) this gives
    // Shift (0x1), which matches a Shift registration.
    const std::uint16_t modifiers = state & X11KeyMapping::relevantModifierMask();
    // IDs only grow, so map order is registration order: the earliest match wins and the return
    // stops there.
    for (const auto& [id, registration] : registrations_) {
        if (registration.modifiers != modifiers) continue;
        if (std::find(registration.keycodes.begin(), registration.keycodes.end(), keycode) ==
            registration.keycodes.end())
            continue;
        held_[keycode] = id;
        auto pressedHandler = registration.handlers.pressed;
        if (pressedHandler) pressedHandler();
        return;
    }
}

}  // namespace tilio
