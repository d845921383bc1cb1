#pragma once

namespace tilio {

// Whether the program may watch and swallow other applications' input.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isProcessTrusted() const = 0;
    // Asks the user to grant trust where the system can ask; the answer may come later.
    virtual void requestTrust() = 0;
};

}  // namespace tilio
