#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Platform/Input/HotKeyRegistrar.hpp"
#include "Platform/X11/X11Connection.hpp"

namespace tilio {

// Global keys as passive grabs on the root window. A press starts the
// server's grab of the keyboard until the key is released, so the release
// reaches the same registration whatever happened to the modifiers meanwhile.
// Several registrations of one key share its grab, which lasts until the last
// of them goes; a press goes to one of them only, the earliest registered.
class X11HotKeyRegistrar final : public HotKeyRegistrar {
public:
    // `connection` may be null: then nothing is available.
    explicit X11HotKeyRegistrar(std::shared_ptr<X11Connection> connection);
    ~X11HotKeyRegistrar() override;

    bool isAvailable() const override { return connection_ != nullptr; }
    Result<HotKeyID, HotKeyStatus> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                  Handlers handlers) override;
    void unregisterHotKey(HotKeyID id) override;

private:
    struct Registration {
        std::uint32_t keysym;
        std::vector<xcb_keycode_t> keycodes;
        std::uint16_t modifiers;
        Handlers handlers;
    };
    void handleKey(bool pressed, xcb_keycode_t keycode, std::uint16_t state);
    // The keys moved to other key codes: grab them where they are now.
    void grabAgain();

    std::shared_ptr<X11Connection> connection_;
    X11Connection::HandlerID keyHandler_ = 0;
    X11Connection::HandlerID mappingHandler_ = 0;
    std::map<HotKeyID, Registration> registrations_;
    std::map<xcb_keycode_t, HotKeyID> held_;  // pressed keys awaiting their release
    HotKeyID nextID_ = 1;
};

}  // namespace tilio
