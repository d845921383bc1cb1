/*
 * Drives the X11 activation platform and controller end to end on one Xvfb display that the whole
 * suite shares, sending keys and pointer moves with xdotool. The fixture installs its own
 * notification centre, defaults and logger as the shared ones and captures log lines for later
 * checks. Each test builds the platform and controller through startController after any setup of
 * its own. A sentinel hot key, pressed after the keys under test, marks when every earlier key has
 * been handled, so show counts can be checked without fixed waits.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "App/TilioActivationController.hpp"
#include "App/X11/X11ActivationPlatform.hpp"
#include "Platform/Logger.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/X11/X11KeyMapping.hpp"
#include "XvfbSession.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// The real X11 stand-ins on a private Xvfb display, driven by xdotool.
class X11Activation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!programExists("Xvfb") || !programExists("xdotool")) return;
        // The server is started only when both programs exist. Otherwise SetUp skips each test, or
        // fails it if the server did not start.
        server_ = new XvfbSession();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!programExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/bootstrap installs it)";
        if (!programExists("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/bootstrap installs it)";
        ASSERT_TRUE(server_ && server_->isRunning()) << "Xvfb did not start";
        NotificationCenter::setDefaultCenter(&center_);
        UserDefaults::setStandard(&defaults_);
        // The captured lines feed logCount and the failure message in startController.
        logger_.setSink([this](const std::string& line) { lines_.push_back(line); });
        Logger::setShared(&logger_);
        // Reset anything an earlier test left on the display.
        xdotool({"mousemove", "640", "400"});
    }
    void TearDown() override {
        // The controller was built from the platform's services, so it is destroyed before the
        // platform, and both go before the shared objects are cleared.
        controller_.reset();
        platform_.reset();
        Logger::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
    }

    void startController() {
        platform_ = std::make_unique<X11ActivationPlatform>(queue_, defaults_, server_->display());
        // On failure, the message shows the last logged line, if there is one.
        ASSERT_TRUE(platform_->hasDisplay()) << "display " << server_->display() << ": "
                                             << (lines_.empty() ? std::string("no log line") : lines_.back());
        controller_ = std::make_unique<TilioActivationController>(
            TilioActivationController::Callbacks{[this] { ++shows_; }, [] {}, {}}, platform_->platform());
        controller_->start();
        queue_.runUntil([] { return true; });
    }
    int xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        setenv("DISPLAY", server_->display().c_str(), 1);
        return runQuietly(arguments);
    }
    // F5, registered here, tells when every key sent before it has been handled.
    void registerSentinel() {
        HotKeyRegistrar::Handlers handlers;
        handlers.pressed = [this] { ++sentinel_; };
        // Registers key code 96 with no modifiers, and the registration must succeed so that
        // sentinel presses can be counted.
        ASSERT_TRUE(platform_->hotKeys().registerHotKey(96, 0, handlers).ok());
    }
    void waitForSentinel() {
        const int before = sentinel_;
        ASSERT_EQ(xdotool({"key", "F5"}), 0);
        // Keys are handled in the order they are sent, so once the sentinel count rises, every
        // earlier key has been handled and shows_ is final for them.
        ASSERT_TRUE(queue_.runUntil([&] { return sentinel_ > before; })) << "the sentinel key never arrived";
    }
    int logCount(const std::string& text) const {
        int n = 0;
        // Each line counts once, however often the text appears in it.
        for (const auto& line : lines_) n += line.find(text) != std::string::npos;
        return n;
    }

    static XvfbSession* server_;
    NotificationCenter center_;
    UserDefaults defaults_;
    Logger logger_{"test"};
    std::vector<std::string> lines_;
    TestMainQueue queue_;
    std::unique_ptr<X11ActivationPlatform> platform_;
    std::unique_ptr<TilioActivationController> controller_;
    int shows_ = 0;
    int sentinel_ = 0;
};

XvfbSession* X11Activation::server_ = nullptr;

}  // namespace

TEST_F(X11Activation, F4ReachesTheHandlerOnceAndARepeatWithinTheGateIsDropped) {
    startController();
    // An ASSERT inside startController only leaves the helper, so the test checks for a fatal
    // failure and stops here.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(controller_->isF4HotKeyInstalled());
    registerSentinel();

    ASSERT_EQ(xdotool({"key", "F4"}), 0);
    ASSERT_TRUE(queue_.runUntil([&] { return shows_ == 1; })) << "F4 never reached the handler";
    waitForSentinel();
    EXPECT_EQ(shows_, 1);

    // The press 0.2 s after the first one falls inside the gate and is dropped. The next press
    // comes 0.2 + 0.36 = 0.56 s after the first and is accepted.
    queue_.advance(0.2);
    ASSERT_EQ(xdotool({"key", "F4"}), 0);
    waitForSentinel();
    EXPECT_EQ(shows_, 1) << "a second press 0.2 s later is dropped";

    queue_.advance(0.36);
    ASSERT_EQ(xdotool({"key", "F4"}), 0);
    ASSERT_TRUE(queue_.runUntil([&] { return shows_ == 2; }));
}

TEST_F(X11Activation, OptionSpaceShortcutActivatesOnRelease) {
    startController();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(platform_->shortcuts().isRegistered("showLaunchPanel"));
    ASSERT_EQ(xdotool({"key", "alt+space"}), 0);
    ASSERT_TRUE(queue_.runUntil([&] { return shows_ == 1; })) << "Alt+Space never reached the handler";

    // Another shortcut, stored in its portable form, replaces the grab.
    platform_->shortcuts().setShortcut("showLaunchPanel",
                                       KeyboardShortcut{0, KeyboardShortcut::controlModifier |
                                                               KeyboardShortcut::shiftModifier});
    registerSentinel();
    // Clears the gate, so only the changed grab can stop the next Alt+Space.
    queue_.advance(1.0);
    ASSERT_EQ(xdotool({"key", "alt+space"}), 0);
    waitForSentinel();
    EXPECT_EQ(shows_, 1);
    ASSERT_EQ(xdotool({"key", "ctrl+shift+a"}), 0);
    ASSERT_TRUE(queue_.runUntil([&] { return shows_ == 2; }));
}

// F4 stopped summoning once the shortcut had been F4 and was recorded anew.
TEST_F(X11Activation, F4OwnsItsKeyWhateverTheShortcutWasAndAPressTogglesOnce) {
    startController();
    if (HasFatalFailure()) return;
    registerSentinel();
    auto& shortcuts = platform_->shortcuts();
    shortcuts.setShortcut("showLaunchPanel", KeyboardShortcut{KeyboardShortcut::f4Key, 0});
    ASSERT_TRUE(shortcuts.isRegistered("showLaunchPanel"));

    // Held past the activation gate: still one toggle for the press.
    ASSERT_EQ(xdotool({"keydown", "F4"}), 0);
    ASSERT_TRUE(queue_.runUntil([&] { return shows_ == 1; })) << "F4 never reached the handler";
    queue_.advance(1.0);
    ASSERT_EQ(xdotool({"keyup", "F4"}), 0);
    waitForSentinel();
    EXPECT_EQ(shows_, 1);

    constexpr std::uint32_t jKey = 38;
    shortcuts.setShortcut("showLaunchPanel",
                          KeyboardShortcut{jKey, KeyboardShortcut::controlModifier | KeyboardShortcut::optionModifier});
    // With the shortcut moved to another key, F4 keeps its own hot key and still shows the panel
    // once.
    queue_.advance(1.0);
    ASSERT_EQ(xdotool({"key", "F4"}), 0);
    waitForSentinel();
    EXPECT_EQ(shows_, 2) << "F4 no longer summons";
    queue_.advance(1.0);
    ASSERT_EQ(xdotool({"key", "ctrl+alt+j"}), 0);
    ASSERT_TRUE(queue_.runUntil([&] { return shows_ == 3; })) << "the new shortcut never reached the handler";
}

TEST_F(X11Activation, KeyHeldByAnotherClientIsReportedWithTheServersStatus) {
    auto other = X11Connection::open(queue_, server_->display());
    ASSERT_TRUE(other);
    std::vector<xcb_keycode_t> held;
    // Another connection grabs F4's keysym with no modifiers first, so the controller's own grab
    // is refused.
    ASSERT_EQ(other->grabKey(*X11KeyMapping::keysymForKeyCode(KeyboardShortcut::f4Key), 0, held), 0);

    startController();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(controller_->isF4HotKeyInstalled());
    // Exactly one failure line is logged, and it carries the status the server returned.
    EXPECT_EQ(logCount("Failed to register F4 Carbon hotkey: status=10"), 1);

    // Once the other client lets go, the next configuration takes the key.
    other.reset();
    // A change to an unrelated setting leads to a new configuration, and the test waits up to five
    // seconds of queue time for the key to be taken.
    defaults_.set("Tilio.someOtherSetting", true);
    queue_.runUntil([&] { return controller_->isF4HotKeyInstalled(); }, 5);
    EXPECT_TRUE(controller_->isF4HotKeyInstalled());
}

TEST_F(X11Activation, LauncherKeyIsTappedAsASystemDefinedEvent) {
    startController();
    if (HasFatalFailure()) return;
    // Without launcher keys in the keymap no tap is installed, so the test is skipped.
    if (!controller_->isF4EventTapInstalled())
        GTEST_SKIP() << "this display's keymap has no launcher keys";
    ASSERT_EQ(xdotool({"key", "XF86LaunchA"}), 0);
    ASSERT_TRUE(queue_.runUntil([&] { return shows_ == 1; })) << "the launcher key never reached the tap";
}

TEST_F(X11Activation, HotCornerUsesThePointerOnTheDisplay) {
    defaults_.set(TilioActivationController::hotCornerKey, "topLeft");
    startController();
    if (HasFatalFailure()) return;
    EXPECT_EQ(platform_->platform().screens->screens(), (std::vector<ScreenRect>{{0, 0, 1280, 800}}));
    // A relative move goes through the input devices (an absolute one only
    // warps the pointer, which no device reports).
    ASSERT_EQ(xdotool({"mousemove_relative", "--", "-638", "-397"}), 0);
    ASSERT_TRUE(queue_.runUntil([&] { return shows_ == 1; })) << "entering the corner did not activate";
    // The reported y is measured from the bottom of the screen: 800 − 3 = 797.
    EXPECT_EQ(platform_->platform().mouse->mouseLocation(), (ScreenPoint{2, 797}));
}
