/*
 * Checks that a registered F4 hotkey keeps firing after the server's keyboard mapping moves the F4
 * keysym to another key code. KeyboardMapping opens its own xcb connection to the test's Xvfb and
 * rewrites the mapping there. xdotool then types through the server. F5, registered on a key code
 * that is not moved, serves as a marker: once its count rises, keys typed before it have been
 * handled.
 */
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "App/X11/X11ActivationPlatform.hpp"
#include "Platform/Input/KeyboardShortcut.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/UserDefaults.hpp"
#include "XvfbSession.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

constexpr xcb_keysym_t kF4 = 0xffc1;

// Moves a keysym from the key code that carries it to a free one, on the server itself.
class KeyboardMapping {
public:
    explicit KeyboardMapping(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~KeyboardMapping() { xcb_disconnect(connection_); }

    // Reads the whole mapping, finds the first key code holding keysym in any column and the first
    // all-zero key code past index 8. It clears the former and puts keysym alone in column 0 of
    // the latter. It returns false when the reply fails, when either code is missing, or when the
    // connection reports an error.
    bool move(xcb_keysym_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        // The range is inclusive; for example min 8 and max 255 give 248 codes, each a row of
        // width keysyms in syms.
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (!reply) return false;
        const int width = reply->keysyms_per_keycode;
        std::vector<xcb_keysym_t> syms(xcb_get_keyboard_mapping_keysyms(reply),
                                       xcb_get_keyboard_mapping_keysyms(reply) + count * width);
        std::free(reply);
        int from = -1, to = -1;
        for (int k = 0; k < count; ++k) {
            bool empty = true;
            for (int w = 0; w < width; ++w) {
                if (syms[k * width + w] == keysym && from < 0) from = k;
                if (syms[k * width + w] != 0) empty = false;
            }
            // k counts from min_keycode, so k > 8 skips the first nine codes of the range when
            // picking a free one.
            if (empty && to < 0 && k > 8) to = k;
        }
        if (from < 0 || to < 0) return false;
        std::vector<xcb_keysym_t> cleared(width, 0), moved(width, 0);
        moved[0] = keysym;
        // Each request changes one key code, first plus its index, with width keysyms.
        xcb_change_keyboard_mapping(connection_, 1, static_cast<xcb_keycode_t>(first + from), width, cleared.data());
        xcb_change_keyboard_mapping(connection_, 1, static_cast<xcb_keycode_t>(first + to), width, moved.data());
        // Change requests carry no reply, so their errors would arrive as events that are not read
        // here; the return only reports a broken connection.
        xcb_flush(connection_);
        return xcb_connection_has_error(connection_) == 0;
    }

private:
    xcb_connection_t* connection_;
};

}  // namespace

// After the keyboard mapping changes, F4 must still summon the panel from its new key.
TEST(X11KeyboardMapping, HotKeysFollowTheirKeysToNewKeyCodes) {
    if (!programExists("Xvfb") || !programExists("xdotool")) GTEST_SKIP() << "Xvfb and xdotool are needed";
    XvfbSession server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    // spawnQuietly passes environ to its children, so this makes xdotool type on the test's
    // server.
    setenv("DISPLAY", server.display().c_str(), 1);
    NotificationCenter center;
    NotificationCenter::setDefaultCenter(&center);
    UserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    Logger logger("test");
    Logger::setShared(&logger);
    {
        TestMainQueue queue;
        X11ActivationPlatform platform(queue, defaults, server.display());
        ASSERT_TRUE(platform.hasDisplay());
        int f4 = 0, f5 = 0;
        HotKeyRegistrar::Handlers onF4, onF5;
        onF4.pressed = [&] { ++f4; };
        onF5.pressed = [&] { ++f5; };
        // Registered before the move, while F4 still sits on its original key code.
        ASSERT_TRUE(platform.hotKeys().registerHotKey(KeyboardShortcut::f4Key, 0, onF4).ok());
        ASSERT_TRUE(platform.hotKeys().registerHotKey(96, 0, onF5).ok());  // F5: tells when earlier events are in

        KeyboardMapping mapping(server.display());
        ASSERT_TRUE(mapping.move(kF4)) << "no free key code on this display";
        ASSERT_EQ(runQuietly({"xdotool", "key", "F5"}), 0);
        // This F5 is typed after the mapping change, so once it is handled the platform has had
        // its chance to see the change before F4 is typed.
        ASSERT_TRUE(queue.runUntil([&] { return f5 == 1; })) << "F5 never arrived";

        ASSERT_EQ(runQuietly({"xdotool", "key", "F4"}), 0);
        ASSERT_EQ(runQuietly({"xdotool", "key", "F5"}), 0);
        ASSERT_TRUE(queue.runUntil([&] { return f5 == 2; }));
        // f5 reaching 2 means the F4 typed before it was already delivered, so f4 must be 1 by
        // now.
        EXPECT_EQ(f4, 1) << "F4 on its new key code never reached the handler";
    }
    // The globals are reset after the inner scope and in reverse order of setting, so none points
    // at a destroyed local.
    Logger::setShared(nullptr);
    UserDefaults::setStandard(nullptr);
    NotificationCenter::setDefaultCenter(nullptr);
}
