#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QLabel>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "App/ActivationFakes.hpp"
#include "EndToEnd/ProgramUnderXvfb.hpp"
#include "Platform/Input/KeyboardShortcutRegistry.hpp"
#include "Platform/Qt/QtShortcutRecorder.hpp"
#include "Settings/RegisteredShortcut.hpp"
#include "Settings/SettingsPaneFixture.hpp"
#include "Views/Settings/GeneralPane.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

constexpr const char* refusal = "Another app is using this shortcut. Record a different one.";
constexpr const char* plain = "Show Tilio from anywhere.";

// Another X client holding one key combination on the root window, as a window
// manager does, from a connection of its own that lives until it lets go.
class ComboHolder {
public:
    static constexpr xcb_keysym_t space = 0x20, k = 0x6b;

    // Whether the combination was free and is held now.
    bool hold(xcb_keysym_t keysym, std::uint16_t modifiers) {
        connection_.reset(xcb_connect(nullptr, nullptr));
        xcb_connection_t* c = connection_.get();
        if (!c || xcb_connection_has_error(c)) return false;
        const xcb_setup_t* setup = xcb_get_setup(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr),
            &std::free);
        if (!mapping) return false;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int i = 0; i < count; ++i) {
            if (keysyms[i * mapping->keysyms_per_keycode] != keysym) continue;
            const auto keycode = static_cast<xcb_keycode_t>(setup->min_keycode + i);
            std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
                xcb_request_check(c, xcb_grab_key_checked(c, 1, screen->root, modifiers, keycode,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
                &std::free);
            return !error;
        }
        return false;
    }
    // Ends the connection, and with it the grab.
    void release() { connection_.reset(); }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_{nullptr, &xcb_disconnect};
};

int lines(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Pixels of `rect` that stand out from its most common colour: the text drawn there.
int ink(const QImage& image, QRect rect) {
    rect &= image.rect();
    std::map<QRgb, int> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) ++colours[image.pixel(x, y) & 0xFFFFFF];
    QRgb ground = 0;
    int most = 0;
    for (const auto& [colour, count] : colours)
        if (count > most) {
            ground = colour;
            most = count;
        }
    int inked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            inked += std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                         std::abs(qBlue(p) - qBlue(ground)) > 96;
        }
    return inked;
}

// Where General's shortcut recorder and its caption lie in the settings window,
// and how much ink each caption leaves there: the same window, made here at its size.
struct GeneralPlaces {
    QPoint recorder;
    QRect caption;
    int plainInk = 0, refusalInk = 0;

    GeneralPlaces() {
        const QRect plainCaption = measure(false, plainInk);
        caption = measure(true, refusalInk) | plainCaption;
        measure(false, plainInk, caption);
        measure(true, refusalInk, caption);
    }

    // General with the shortcut taken or refused: where its caption lies; `inked`, the ink in `region`.
    QRect measure(bool refused, int& inked, QRect region = {}) {
        SettingsPaneFixture f;
        RegisteredShortcut registered(f);
        if (refused) registered.hotKeys.refusals[{49, 2048}] = 10;  // Alt+Space
        registered.openGeneral();
        QtShortcutRecorder* button = f.pane<GeneralPane>().shortcutRecorder();
        recorder = button->mapTo(&f.window(), button->rect().center());
        QRect label;
        for (auto* candidate : f.window().findChildren<QLabel*>())
            if (candidate->text() == (refused ? refusal : plain))
                label = QRect(candidate->mapTo(&f.window(), QPoint()), candidate->size());
        if (!region.isEmpty()) inked = ink(f.window().grab().toImage(), region);
        f.controller.reset();
        return label;
    }

    // Which caption `window` (the settings window's pixels) shows: the one whose ink it is nearer.
    const char* captionShown(const QImage& window) const {
        const double shown = std::max(1, ink(window, caption));
        return std::abs(std::log(shown / refusalInk)) < std::abs(std::log(shown / plainInk)) ? refusal : plain;
    }
};

// From the shown panel, the gear's first entry opens the settings window on General;
// where the window stands once the program gave it the keyboard.
std::optional<QRect> openGeneral(ProgramUnderXvfb& program) {
    if (program.settledScreenshot(&ProgramUnderXvfb::showsTiles).isNull() || !program.openGearMenu())
        return std::nullopt;
    if (!program.key("Down") || !program.key("Return") || !program.waitForPanelHidden()) return std::nullopt;
    if (!ProgramUnderXvfb::waitUntil([&] { return program.focusedWindow("Tilio Settings").has_value(); }, 20))
        return std::nullopt;
    return program.focusedWindow("Tilio Settings");
}

}  // namespace

// With another program holding Alt+Space, General showed "Alt+Space" as if it
// summoned, and the log said "Failed to register ..." twice a minute. The
// combination is tried once, General says it could not be taken, F4 works.
TEST(ShortcutEndToEnd, AShortcutAnotherProgramHoldsIsTriedOnceAndGeneralSaysSo) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    const GeneralPlaces places;
    ASSERT_GT(places.plainInk, 0) << "the captions were measured";
    ASSERT_GT(places.refusalInk, places.plainInk);
    ProgramUnderXvfb program;
    ComboHolder holder;
    ASSERT_TRUE(holder.hold(ComboHolder::space, XCB_MOD_MASK_1)) << "the other client took Alt+Space";
    const std::string failure = "Failed to register keyboard shortcut showLaunchPanel";

    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil([&] { return lines(program.programLog(), failure) == 1; }));
    const auto settings = openGeneral(program);
    ASSERT_TRUE(settings) << "the settings window came up";
    const QImage general = program.settledScreenshot();
    ASSERT_FALSE(general.isNull());
    ProgramUnderXvfb::save(general.copy(*settings), "end-to-end-general-shortcut-taken");
    EXPECT_STREQ(places.captionShown(general.copy(*settings)), refusal);

    // Alt+Space goes to the other client; F4 still summons.
    ASSERT_TRUE(program.key("alt+space"));
    EXPECT_FALSE(program.waitForPanelShown(1.5)) << "Alt+Space summoned although another client holds it";
    ASSERT_TRUE(program.key("F4"));
    EXPECT_TRUE(program.waitForPanelShown());
    EXPECT_EQ(lines(program.programLog(), failure), 1) << program.programLog();
}

// Another program held Ctrl+Alt+K and let it go; recording Ctrl+Alt+K again still
// said another app used it, the key did nothing and nothing was logged. Each
// recording tries the combination: refused while held, taken once let go.
TEST(ShortcutEndToEnd, AShortcutRecordedAgainOnceTheOtherProgramLetItGoSummons) {
    if (auto missing = ProgramUnderXvfb::missingTools(); !missing.empty()) GTEST_SKIP() << missing;
    const GeneralPlaces places;
    ASSERT_GT(places.plainInk, 0) << "the captions were measured";
    ASSERT_GT(places.refusalInk, places.plainInk);
    ProgramUnderXvfb program({.folderPrefix = "tilio-shortcut-again-end-to-end"});
    ComboHolder holder;
    ASSERT_TRUE(holder.hold(ComboHolder::k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    const std::string failure = "Failed to register keyboard shortcut showLaunchPanel";

    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.waitForPanelShown());
    const auto settings = openGeneral(program);
    ASSERT_TRUE(settings) << "the settings window came up";
    const QPoint recorder = settings->topLeft() + places.recorder;
    auto captionShown = [&] { return std::string(places.captionShown(program.screenshot().copy(*settings))); };
    // A click starts the recording (the button changes), then the keys.
    auto record = [&] {
        const QImage before = program.settledScreenshot();
        if (before.isNull() || !program.click(recorder)) return false;
        const QRect button(recorder - QPoint(40, 8), QSize(80, 16));
        if (!ProgramUnderXvfb::waitUntil([&] { return program.screenshot().copy(button) != before.copy(button); }))
            return false;
        return program.key("ctrl+alt+k");
    };
    ASSERT_EQ(captionShown(), plain);

    ASSERT_TRUE(record());
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return lines(program.programLog(), failure) == 1; }))
        << "the held combination was tried";
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return captionShown() == refusal; }))
        << "General said the combination could not be taken";

    holder.release();
    ComboHolder probe;
    ASSERT_TRUE(ProgramUnderXvfb::waitUntil(
        [&] { return probe.hold(ComboHolder::k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1); }))
        << "the other client let Ctrl+Alt+K go";
    probe.release();

    ASSERT_TRUE(record());
    EXPECT_TRUE(ProgramUnderXvfb::waitUntil([&] { return captionShown() == plain; }))
        << "General still said another app used the combination";
    ProgramUnderXvfb::save(program.settledScreenshot().copy(*settings), "end-to-end-general-shortcut-freed");
    EXPECT_EQ(lines(program.programLog(), failure), 1) << program.programLog();
    ASSERT_TRUE(program.key("ctrl+alt+k"));
    EXPECT_TRUE(program.waitForPanelShown()) << "Ctrl+Alt+K recorded again did not summon";
}
