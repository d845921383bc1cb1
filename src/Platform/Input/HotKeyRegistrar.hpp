#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Result.hpp"

namespace tilio {

// Why a global key could not be registered; `code` is the window system's
// error (another client holding the key, say).
struct HotKeyStatus {
    int code = 0;
};

// System-wide keys: a key with modifiers reaches its handlers whichever
// application is in front. Keys and modifiers are given in the stored form
// (virtual key code and modifier mask, see KeyboardShortcut).
class HotKeyRegistrar {
public:
    using HotKeyID = std::uint64_t;
    // Both run on the main queue; either may be empty.
    struct Handlers {
        std::function<void()> pressed;
        std::function<void()> released;
    };

    virtual ~HotKeyRegistrar() = default;

    // False when this session offers no global keys at all (the registrar
    // says why in the log, once).
    virtual bool isAvailable() const = 0;
    virtual Result<HotKeyID, HotKeyStatus> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                          Handlers handlers) = 0;
    // No handler of the key runs once this returns, not even one already queued.
    virtual void unregisterHotKey(HotKeyID id) = 0;
};

}  // namespace tilio
