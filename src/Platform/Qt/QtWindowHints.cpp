#include "Platform/Qt/QtWindowHints.hpp"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tilio {

namespace {

// An atom stands for its name as long as the server runs: each is asked for once, not at every show.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    static std::map<std::pair<xcb_connection_t*, std::string>, xcb_atom_t> known;
    auto key = std::pair(connection, std::string(name));
    if (auto it = known.find(key); it != known.end()) return it->second;
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    xcb_atom_t result = reply->atom;
    free(reply);
    known.emplace(std::move(key), result);
    return result;
}

// Adds or removes one _NET_WM_STATE flag, on the property before the window
// is mapped and through the root window's message once it is.
void setState(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, bool mapped, xcb_atom_t state,
              xcb_atom_t flag, bool on) {
    if (mapped) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = state;
        event.data.data32[0] = on ? 1 : 0;
        event.data.data32[1] = flag;
        event.data.data32[3] = 1;  // from an application
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        return;
    }
    auto cookie = xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64);
    std::vector<xcb_atom_t> atoms;
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        auto* values = static_cast<xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(values, values + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
        free(reply);
    }
    std::erase(atoms, flag);
    if (on) atoms.push_back(flag);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
}

// The X connection, or null when the program does not run on X.
xcb_connection_t* xcbConnection() {
    if (QGuiApplication::platformName() != "xcb") return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

void QtWindowHints::applyPanelHints(QWidget& widget, bool coverPanelsAndDocks) {
    xcb_connection_t* c = xcbConnection();
    if (!c) return;
    const auto window = static_cast<xcb_window_t>(widget.winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const bool mapped = widget.isVisible();

    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    for (const char* flag : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY",
                             "_NET_WM_STATE_ABOVE"})
        setState(c, screen->root, window, mapped, state, atom(c, flag), true);
    setState(c, screen->root, window, mapped, state, atom(c, "_NET_WM_STATE_FULLSCREEN"), coverPanelsAndDocks);

    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(c);
}

void QtWindowHints::setBlurBehind(QWidget& widget, bool blur) {
    xcb_connection_t* c = xcbConnection();
    if (!c) return;
    const auto window = static_cast<xcb_window_t>(widget.winId());
    const xcb_atom_t region = atom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    if (region == XCB_ATOM_NONE) return;
    // No rectangles: the whole window.
    if (blur) xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, region, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    else xcb_delete_property(c, window, region);
    xcb_flush(c);
}

bool QtWindowHints::holdsInputFocus(QWidget& widget) {
    xcb_connection_t* c = xcbConnection();
    if (!c) return false;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool ours = reply && reply->focus == static_cast<xcb_window_t>(widget.winId());
    free(reply);
    return ours;
}

void QtWindowHints::requestInputFocus(QWidget& widget) {
    xcb_connection_t* c = xcbConnection();
    if (!c) return;
    // The current time: the timestamp Qt would use is that of the last event it saw, older than
    // the key that summoned the window (another connection receives it) and than the focus
    // change when the window was last hidden, so the server would ignore the request.
    // Checked, and its error (an unmapped window) discarded rather than reported to Qt.
    const xcb_void_cookie_t cookie = xcb_set_input_focus_checked(
        c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(widget.winId()), XCB_CURRENT_TIME);
    xcb_discard_reply(c, cookie.sequence);
    xcb_flush(c);
}

bool QtWindowHints::takeInputFocus(QWidget& widget) {
    if (!xcbConnection()) return true;
    if (holdsInputFocus(widget)) return true;
    requestInputFocus(widget);
    return holdsInputFocus(widget);
}

bool QtWindowHints::compositingManagerRunning(QWidget& window) {
    xcb_connection_t* c = xcbConnection();
    if (!c) return true;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(window.winId())), nullptr);
    if (!geometry) return true;
    const xcb_window_t root = geometry->root;
    free(geometry);
    int screenNumber = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && it.data->root != root; xcb_screen_next(&it))
        ++screenNumber;
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screenNumber);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, selection.c_str())), nullptr);
    const bool running = !owner || owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return running;
}

}  // namespace tilio
