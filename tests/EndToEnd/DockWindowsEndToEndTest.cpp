// The desktop questions of the drag onto a dock, asked of a real X server:
// dock windows made with xcb, mapped or not, with or without reserved space,
// and a window marked full screen.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

#include "Platform/X11/X11DesktopQueries.hpp"
#include "PlatformX11/XvfbSession.hpp"
#include "fixtures/ScopedEnvironment.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Starts an Xvfb server at 1280x800 and depth 24, points DISPLAY at it while the object lives, and
// keeps an xcb connection and the first screen's root window. Members are built in declaration
// order, so the server is running before the constructor body reads its display name.
struct Desktop {
    XvfbSession server{"1280x800x24"};
    fixtures::ScopedEnvironment environment;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    Desktop() {
        environment.set("DISPLAY", server.display());
        connection = xcb_connect(server.display().c_str(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~Desktop() { xcb_disconnect(connection); }

    // Interns the atom and creates it if it does not exist yet. A failed reply gives
    // XCB_ATOM_NONE, and the reply is released with std::free because xcb allocates replies with
    // malloc.
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }
    // Makes a 64x64 child of the root with a single window-type atom. It adds
    // _NET_WM_STRUT_PARTIAL only when `strut` has values, writing as many 32-bit values as the
    // vector holds. It maps the window if asked, then syncs so that a later query sees all of
    // this.
    xcb_window_t window(const char* type, const std::vector<std::uint32_t>& strut, bool mapped) {
        const xcb_window_t id = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, root, 0, 0, 64, 64, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t typeAtom = atom(type);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &typeAtom);
        if (!strut.empty())
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STRUT_PARTIAL"),
                                XCB_ATOM_CARDINAL, 32, strut.size(), strut.data());
        if (mapped) xcb_map_window(connection, id);
        sync();
        return id;
    }
    // One round trip: X replies come back in order, so once this reply arrives every earlier
    // request has been processed.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
};

}  // namespace

TEST(DockWindowsEndToEnd, MappedDocksAndTheSpaceTheyReserveAndAFullScreenWindow) {
    if (!programExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/bootstrap installs it)";
    Desktop desktop;
    ASSERT_TRUE(desktop.server.isRunning());
    ASSERT_FALSE(xcb_connection_has_error(desktop.connection));

    {
        X11DesktopQueries queries;
        // A normal window that reserves space, and a dock that reserves space but is never mapped:
        // neither counts.
        desktop.window("_NET_WM_WINDOW_TYPE_NORMAL", {0, 0, 0, 48}, true);
        desktop.window("_NET_WM_WINDOW_TYPE_DOCK", {0, 0, 0, 40}, false);
        const auto docks = queries.docks();
        EXPECT_FALSE(docks.shown) << "a normal window and an unmapped dock are no docks on screen";
        EXPECT_TRUE(docks.struts.empty());
    }
    {
        X11DesktopQueries queries;
        desktop.window("_NET_WM_WINDOW_TYPE_DOCK", {}, true);
        const auto docks = queries.docks();
        EXPECT_TRUE(docks.shown) << "a mapped dock that reserves nothing";
        EXPECT_TRUE(docks.struts.empty());
    }
    {
        X11DesktopQueries queries;
        std::vector<std::uint32_t> partial(12, 0);
        partial[3] = 56;  // bottom
        // The dock from the block above is still mapped but reserves nothing, so only this
        // window's bottom value of 56 shows up as a strut.
        desktop.window("_NET_WM_WINDOW_TYPE_DOCK", partial, true);
        const auto docks = queries.docks();
        EXPECT_TRUE(docks.shown);
        EXPECT_EQ(docks.struts, (std::vector<X11DockStrut>{{0, 0, 0, 56}}));
    }

    X11DesktopQueries queries;
    const xcb_window_t plain = desktop.window("_NET_WM_WINDOW_TYPE_NORMAL", {}, true);
    const xcb_window_t covering = desktop.window("_NET_WM_WINDOW_TYPE_NORMAL", {}, true);
    const xcb_atom_t states[] = {desktop.atom("_NET_WM_STATE_ABOVE"), desktop.atom("_NET_WM_STATE_FULLSCREEN")};
    // Here `plain` gets only the first state, ABOVE, while `covering` gets both states, FULLSCREEN
    // included.
    xcb_change_property(desktop.connection, XCB_PROP_MODE_REPLACE, plain, desktop.atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, 1, states);
    xcb_change_property(desktop.connection, XCB_PROP_MODE_REPLACE, covering, desktop.atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 2, states);
    desktop.sync();
    EXPECT_FALSE(queries.isFullScreen(plain));
    EXPECT_TRUE(queries.isFullScreen(covering));
    // Window id 0 is no window, so the query answers false.
    EXPECT_FALSE(queries.isFullScreen(0));
}
