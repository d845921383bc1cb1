/*
 * Answers desktop questions with blocking round trips on a separate xcb connection, opened on
 * first use: the first button's state, the pointer position, whether a window is full screen, and
 * which dock windows are shown and what screen edges they reserve. availableArea turns those
 * reservations into the usable part of a screen rectangle. Each query reconnects only through
 * connect(), and returns an empty or false result when there is no usable display.
 */
#include "Platform/X11/X11DesktopQueries.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tilio {

namespace {

// Frees the malloc'd xcb reply on scope exit; it is brace-initialised straight from the reply
// pointer.
template <typename T>
struct Reply {
    T* value;
    ~Reply() { std::free(value); }
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

}  // namespace

X11DesktopQueries::X11DesktopQueries() = default;

X11DesktopQueries::~X11DesktopQueries() {
    if (connection_) xcb_disconnect(connection_);
}

bool X11DesktopQueries::connect() {
    // Once the connection has an error, every query fails until this object is destroyed.
    if (connection_) return !xcb_connection_has_error(connection_);
    if (!std::getenv("DISPLAY")) return false;
    int screenNumber = 0;
    // A null name makes xcb use $DISPLAY, which was just checked to be set.
    connection_ = xcb_connect(nullptr, &screenNumber);
    // A failed connection stays stored, so later calls return false at the first check and the
    // destructor still frees it.
    if (xcb_connection_has_error(connection_)) return false;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the default screen; too few screens leaves rem at 0 and fails.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    root_ = it.data->root;
    return true;
}

xcb_atom_t X11DesktopQueries::atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply{
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, std::strlen(name), name), nullptr)};
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<bool> X11DesktopQueries::isLeftButtonDown() {
    if (!connect()) return std::nullopt;
    Reply<xcb_query_pointer_reply_t> reply{xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr)};
    if (!reply) return std::nullopt;
    // XCB_BUTTON_MASK_1 is the first (usually left) button's bit in the pointer state.
    return (reply->mask & XCB_BUTTON_MASK_1) != 0;
}

std::optional<Point> X11DesktopQueries::pointerPosition() {
    if (!connect()) return std::nullopt;
    Reply<xcb_query_pointer_reply_t> reply{xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr)};
    if (!reply) return std::nullopt;
    return Point{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)};
}

X11Docks X11DesktopQueries::docks() {
    X11Docks docks;
    if (!connect()) return docks;
    const xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
    const xcb_atom_t windowType = atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t strutPartial = atom("_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strutPlain = atom("_NET_WM_STRUT");
    // Atoms nobody interned yet mean no such windows; a desktop without a window manager has no client list.
    if (!windowType || !dockType) return docks;

    std::vector<xcb_window_t> windows;
    if (clientList) {
        Reply<xcb_get_property_reply_t> list{xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr)};
        if (list && list->format == 32) {
            auto* data = static_cast<xcb_window_t*>(xcb_get_property_value(list.value));
            // The value length is in bytes, so dividing by 4 gives the number of window ids.
            windows.assign(data, data + xcb_get_property_value_length(list.value) / 4);
        }
    }
    // Docks often stay off the client list: the root's children are asked too.
    {
        Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr)};
        if (tree) {
            auto* children = xcb_query_tree_children(tree.value);
            // Root children are added only if not already listed, by linear search, so no window
            // is examined twice.
            for (int i = 0; i < xcb_query_tree_children_length(tree.value); ++i)
                if (std::find(windows.begin(), windows.end(), children[i]) == windows.end())
                    windows.push_back(children[i]);
        }
    }
    for (xcb_window_t window : windows) {
        Reply<xcb_get_property_reply_t> type{xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, windowType, XCB_ATOM_ATOM, 0, 16), nullptr)};
        if (!type || type->format != 32) continue;
        auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(type.value));
        const int count = xcb_get_property_value_length(type.value) / 4;
        // A window counts only if _NET_WM_WINDOW_TYPE_DOCK is among its first 16 type atoms.
        if (std::find(atoms, atoms + count, dockType) == atoms + count) continue;
        Reply<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr)};
        // Unmapped or unviewable docks neither count as shown nor reserve space.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // A viewable dock marks docks as shown even when it reserves no edge.
        docks.shown = true;
        // _NET_WM_STRUT_PARTIAL is tried first; the loop stops at the first property with at least
        // four values, so _NET_WM_STRUT is read only as a fallback.
        for (xcb_atom_t strutAtom : {strutPartial, strutPlain}) {
            if (!strutAtom) continue;
            Reply<xcb_get_property_reply_t> strut{xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, strutAtom, XCB_ATOM_CARDINAL, 0, 12), nullptr)};
            if (!strut || strut->format != 32 || xcb_get_property_value_length(strut.value) < 16) continue;
            auto* values = static_cast<std::uint32_t*>(xcb_get_property_value(strut.value));
            // The first four values are the left, right, top and bottom reservations, in that
            // order; the partial form's extra range values are ignored.
            X11DockStrut entry{double(values[0]), double(values[1]), double(values[2]), double(values[3])};
            // A dock that reserves nothing adds no strut.
            if (entry != X11DockStrut{}) docks.struts.push_back(entry);
            break;
        }
    }
    return docks;
}

bool X11DesktopQueries::isFullScreen(std::uint32_t window) {
    // A zero window id is never full screen.
    if (!connect() || !window) return false;
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
    if (!state || !fullScreen) return false;
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr)};
    if (!reply || reply->format != 32) return false;
    auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(reply.value));
    const int count = xcb_get_property_value_length(reply.value) / 4;
    // Full screen when _NET_WM_STATE_FULLSCREEN is among the first 64 state atoms.
    return std::find(atoms, atoms + count, fullScreen) != atoms + count;
}

Rect X11DesktopQueries::availableArea(const Rect& screen, const std::vector<X11DockStrut>& struts) {
    double left = 0, right = 0, top = 0, bottom = 0;
    // Each side takes the largest reservation, not the sum: struts of top 30 and top 40 reserve
    // 40.
    for (const auto& s : struts) {
        left = std::max(left, s.left);
        right = std::max(right, s.right);
        top = std::max(top, s.top);
        bottom = std::max(bottom, s.bottom);
    }
    // For a 1920×1080 screen at 0,0 with top 40 and bottom 48, the result is 0,40 by 1920×992.
    // Width and height are clamped at zero when the struts exceed the screen.
    return {screen.minX() + left, screen.minY() + top, std::max(0.0, screen.width() - left - right),
            std::max(0.0, screen.height() - top - bottom)};
}

}  // namespace tilio
