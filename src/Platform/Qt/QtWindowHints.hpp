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
    // Asks for the X input focus for `window` without waiting for an answer. Made right after the
    // window is shown, the request reaches the server just behind the map, so keys typed from the
    // moment the window is mapped are its own. Dropped quietly while the window is not yet mapped
    // (a window manager holds the map back); takeInputFocus once it shows does the rest.
    static void requestInputFocus(QWidget& window);
    // Whether the X server gives `window` the keyboard now (Qt learns of a change
    // later). False on other platforms: there Qt's account is all there is.
    static bool holdsInputFocus(QWidget& window);
    // Asks the compositing manager to blur what lies behind the whole of
    // `window`, or no longer (_KDE_NET_WM_BLUR_BEHIND_REGION, present while asked).
    static void setBlurBehind(QWidget& window, bool blur);
    // Whether a compositing manager shows `window` translucent. Without one a
    // bare X server shows its clear pixels black. True on other platforms.
    static bool compositingManagerRunning(QWidget& window);
};

}  // namespace tilio
