#pragma once

class QWidget;

namespace tilio {

// Window-manager hints for the launch panel on X11: no taskbar or pager
// entry, shown on every desktop, kept above other windows, and (for the
// covering level) full screen over panels and docks. Nothing happens on
// platforms other than xcb.
class QtWindowHints {
public:
    static void applyPanelHints(QWidget& window, bool coverPanelsAndDocks);
    // Gives the mapped window the X input focus unless it has it: whether it
    // has it now. Always true on other platforms.
    static bool takeInputFocus(QWidget& window);
    // Whether the X server gives `window` the keyboard now (Qt learns of a change
    // later). False on other platforms: there Qt's account is all there is.
    static bool holdsInputFocus(QWidget& window);
    // Whether a compositing manager shows `window` translucent. Without one a
    // bare X server shows its clear pixels black. True on other platforms.
    static bool compositingManagerRunning(QWidget& window);
};

}  // namespace tilio
