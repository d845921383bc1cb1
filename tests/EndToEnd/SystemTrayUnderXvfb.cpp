/*
 * Starts a trayer process docked at a monitor's top right, then finds where an icon with a given
 * window name sits in it, over a fresh X connection for each query. start spawns the tray once and
 * keeps its pid; the destructor sends it SIGTERM and waits for it to exit. iconFrame walks the
 * window tree from the root down to the viewable window named "panel", then below that to the
 * viewable window with the wanted name, and maps its geometry into root coordinates. waitForIcon
 * repeats iconFrame until it finds a frame or the seconds run out.
 */
#include "EndToEnd/SystemTrayUnderXvfb.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "PlatformX11/XvfbSession.hpp"

namespace tilio::testing {

namespace {

constexpr const char* trayProgram = "trayer";

// xcb replies are malloc'd, so each Reply hands its pointer to std::free when it goes out of
// scope.
struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

std::string propertyText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    // Asks for at most 64 four-byte units, of any type, from offset 0 without deleting; a failed
    // reply gives an empty string.
    Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
    if (!value) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(value.get())),
                       std::size_t(xcb_get_property_value_length(value.get())));
}

// WM_NAME, else _NET_WM_NAME (the toolkit leaves WM_NAME of an icon window empty).
std::string windowName(xcb_connection_t* c, xcb_window_t window) {
    std::string name = propertyText(c, window, XCB_ATOM_WM_NAME);
    if (!name.empty()) return name;
    // only_if_exists is 1, so a name never interned yields XCB_NONE instead of creating the atom;
    // 12 is the length of the name.
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 12, "_NET_WM_NAME"), nullptr));
    return atom && atom->atom != XCB_NONE ? propertyText(c, window, atom->atom) : std::string();
}

bool viewable(xcb_connection_t* c, xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // A failed reply counts as not viewable, and so does a mapped window with an unmapped
    // ancestor.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The first viewable window under `parent`, at any depth, for which `wanted` holds.
xcb_window_t findBelow(xcb_connection_t* c, xcb_window_t parent, const std::function<bool(xcb_window_t)>& wanted) {
    // Depth-first in the order query_tree lists the children; the subtree of a window that is not
    // viewable is never entered.
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree) return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (!viewable(c, children[i])) continue;
        if (wanted(children[i])) return children[i];
        if (const xcb_window_t found = findBelow(c, children[i], wanted); found != XCB_NONE) return found;
    }
    return XCB_NONE;
}

}  // namespace

SystemTrayUnderXvfb::~SystemTrayUnderXvfb() {
    // tray_ stays −1 until a spawn succeeds, so no signal ever goes to pid 0 or −1, which would
    // reach whole process groups.
    if (tray_ <= 0) return;
    kill(tray_, SIGTERM);
    // Reaping the child leaves no zombie behind.
    waitpid(tray_, nullptr, 0);
}

std::string SystemTrayUnderXvfb::missingTools() {
    if (!programExists(trayProgram)) return std::string(trayProgram) + " is not installed (scripts/bootstrap installs it)";
    return {};
}

bool SystemTrayUnderXvfb::start(int monitor) {
    // A second start keeps the running tray and ignores `monitor`.
    if (tray_ > 0) return true;
    // Docked at the top right and as wide as its icons, as a desktop's panel shows its tray.
    tray_ = spawnQuietly({trayProgram, "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                          "--SetDockType", "true", "--SetPartialStrut", "false", "--monitor", std::to_string(monitor)});
    return tray_ > 0;
}

std::optional<QRect> SystemTrayUnderXvfb::iconFrame(const std::string& name) const {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                             &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    // xcb_connect hands back a connection object even when it fails, so its error state is checked
    // before any request is sent.
    if (xcb_connection_has_error(c)) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The tray's window (trayer names it "panel") holds the icons it embedded.
    const xcb_window_t tray = findBelow(c, root, [&](xcb_window_t w) { return windowName(c, w) == "panel"; });
    if (tray == XCB_NONE) return std::nullopt;
    const xcb_window_t icon = findBelow(c, tray, [&](xcb_window_t w) { return windowName(c, w) == name; });
    if (icon == XCB_NONE) return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, icon), nullptr));
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, icon, root, 0, 0), nullptr));
    // Frames under 8 pixels in either direction count as not shown yet, so waitForIcon keeps
    // polling.
    if (!geometry || !at || geometry->width < 8 || geometry->height < 8) return std::nullopt;
    return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
}

std::optional<QRect> SystemTrayUnderXvfb::waitForIcon(const std::string& name, double seconds) const {
    std::optional<QRect> frame;
    // frame keeps the latest try, which is none when the time runs out.
    ProgramUnderXvfb::waitUntil([&] { return (frame = iconFrame(name)).has_value(); }, seconds);
    return frame;
}

}  // namespace tilio::testing
