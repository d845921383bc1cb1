#pragma once

#include "Platform/Input/AccessibilityTrust.hpp"
#include "Platform/X11/X11KeyEventTap.hpp"

namespace tilio {

// On X11 any client may grab keys nobody else holds: the program counts as
// trusted when the launcher keys can be grabbed. There is nothing to ask for.
class X11AccessibilityTrust final : public AccessibilityTrust {
public:
    explicit X11AccessibilityTrust(X11KeyEventTap& tap) : tap_(tap) {}
    bool isProcessTrusted() const override { return tap_.canGrabLauncherKeys(); }
    void requestTrust() override {}

private:
    X11KeyEventTap& tap_;
};

}  // namespace tilio
