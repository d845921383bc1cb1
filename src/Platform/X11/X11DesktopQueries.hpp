#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Geometry.hpp"

namespace tilio {

// Reserved space of one dock window along the screen edges (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT).
struct X11DockStrut {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const X11DockStrut&) const = default;
};

// The mapped dock windows: whether there is one, and the space they reserve.
struct X11Docks {
    bool shown = false;
    std::vector<X11DockStrut> struts;  // only those that reserve space
};

// Questions the drag onto the Dock asks the X server: the left button's
// state, the mapped dock windows and whether a window is full screen. Its own connection, made
// on first use; every answer is nullopt or empty without a display.
class X11DesktopQueries {
public:
    X11DesktopQueries();
    ~X11DesktopQueries();
    X11DesktopQueries(const X11DesktopQueries&) = delete;
    X11DesktopQueries& operator=(const X11DesktopQueries&) = delete;

    std::optional<bool> isLeftButtonDown();
    // Root-window pixels.
    std::optional<Point> pointerPosition();
    // The mapped windows of type _NET_WM_WINDOW_TYPE_DOCK.
    X11Docks docks();
    // The window's _NET_WM_STATE holds _NET_WM_STATE_FULLSCREEN.
    bool isFullScreen(std::uint32_t window);

    // The area a screen leaves once the docks' struts are taken off.
    static Rect availableArea(const Rect& screen, const std::vector<X11DockStrut>& struts);

private:
    bool connect();
    xcb_atom_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

}  // namespace tilio
