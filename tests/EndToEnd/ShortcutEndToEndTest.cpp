#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "App/TilioPanelMotion.hpp"
#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Views/ContentView/Core/ForegroundLayerGeometry.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Another X client holding Alt+Space on the root window, as a window manager
// does, from a connection of its own that lives as long as the holder.
class AltSpaceHolder {
public:
    AltSpaceHolder() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {}

    bool hold() {
        if (!connection_ || xcb_connection_has_error(connection_.get())) return false;
        xcb_connection_t* c = connection_.get();
        const xcb_setup_t* setup = xcb_get_setup(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr),
            &std::free);
        if (!mapping) return false;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        constexpr xcb_keysym_t space = 0x20;
        for (int i = 0; i < count; ++i) {
            if (keysyms[i * mapping->keysyms_per_keycode] != space) continue;
            const auto keycode = static_cast<xcb_keycode_t>(setup->min_keycode + i);
            std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
                xcb_request_check(c, xcb_grab_key_checked(c, 1, screen->root, XCB_MOD_MASK_1, keycode,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
                &std::free);
            return !error;
        }
        return false;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
};

int lines(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace

// With another program holding Alt+Space, General showed "Alt+Space" as if it
// summoned, and the log said "Failed to register ..." twice a minute. The
// combination is tried once, General says it could not be taken, F4 works.
TEST(ShortcutEndToEnd, AShortcutAnotherProgramHoldsIsTriedOnceAndGeneralSaysSo) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    ProgramUnderXvfb program;
    AltSpaceHolder holder;
    ASSERT_TRUE(holder.hold()) << "the other client took Alt+Space";
    const std::string failure = "Failed to register keyboard shortcut showLaunchPanel";
    const Size panel{double(program.screenWidth()), program.screenHeight() + TilioPanelMotion::panelTopOverhang};
    const Rect gear = ForegroundLayerGeometry{panel}.settingsButtonFrame();
    const QPoint gearOnScreen(int(std::lround(gear.midX())),
                              int(std::lround(gear.midY() - TilioPanelMotion::panelTopOverhang)));

    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return lines(program.programLog(), failure) == 1; }));
    const QImage before = program.settledScreenshot(&ProgramUnderXvfb::showsTiles);
    ASSERT_FALSE(before.isNull());

    // The gear's first entry opens the settings window on General; opening it stores settings.
    ASSERT_TRUE(program.click(gearOnScreen));
    ProgramUnderXvfb::waitUntil([&] { return program.screenshot() != before; }, 5);
    ASSERT_TRUE(program.key("Down") && program.key("Return") && program.waitForPanelHidden());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return program.windowFrame("Tilio Settings").has_value(); }));
    const QRect settings = *program.windowFrame("Tilio Settings");
    const QImage general = program.settledScreenshot();
    ASSERT_FALSE(general.isNull());
    ProgramUnderXvfb::save(general.copy(settings), "end-to-end-general-shortcut-taken");

    // Alt+Space goes to the other client; F4 still summons.
    ASSERT_TRUE(program.key("alt+space"));
    EXPECT_FALSE(program.waitForPanelShown(1.5)) << "Alt+Space summoned although another client holds it";
    ASSERT_TRUE(program.key("F4"));
    EXPECT_TRUE(program.waitForPanelShown());
    EXPECT_EQ(lines(program.programLog(), failure), 1) << program.programLog();
}
