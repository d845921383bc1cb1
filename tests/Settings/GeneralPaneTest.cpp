/*
 * Tests the General pane, the launch-at-login entry and the About pane. SettingsPaneFixture
 * supplies the defaults store, an Accessibility trust object, an updater, the desktop's favourites
 * list, Dock pinning and a scheduler whose background work can be held. Tests open a pane, act on
 * its widgets or on defaults directly, and call settle to let queued work run. They then read back
 * stored keys, widget state, alerts or captured log lines. The helpers turn stored values into
 * text and find visible labels so table-driven cases can compare them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "App/ActivationFakes.hpp"
#include "App/LogCapture.hpp"
#include "Platform/Input/KeyboardShortcutRegistry.hpp"
#include "Platform/Qt/QtKeyboardShortcut.hpp"
#include "Platform/Qt/QtShortcutRecorder.hpp"
#include "RegisteredShortcut.hpp"
#include "SettingsPaneFixture.hpp"
#include "Views/Settings/AboutPane.hpp"
#include "Views/Settings/Core/AboutInfo.hpp"
#include "Views/Settings/Core/GeneralSettings.hpp"
#include "Views/Settings/GeneralPane.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::testing;
using namespace tilio::fixtures;

namespace {

// Turns a stored value into text for one table. A bool becomes "true" or "false", a string is
// returned as is, a missing key is "(absent)" and any other type is "(other)".
std::string stored(const UserDefaults& defaults, const std::string& key) {
    auto value = defaults.object(key);
    if (!value) return "(absent)";
    if (auto* b = value->get<bool>()) return *b ? "true" : "false";
    if (auto* s = value->get<std::string>()) return *s;
    return "(other)";
}

// The label on screen that reads `text`, or null.
QLabel* labelWithText(QWidget& window, const char* text) {
    for (auto* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && label->text() == QString::fromUtf8(text)) return label;
    return nullptr;
}

// Gives nullopt when nothing is stored under the showLaunchPanel key. A stored value may still
// decode to no shortcut, as the Backspace case shows.
std::optional<KeyboardShortcut> storedShortcut(const UserDefaults& defaults) {
    auto value = defaults.object(KeyboardShortcutRegistry::defaultsKey("showLaunchPanel"));
    if (!value) return std::nullopt;
    return KeyboardShortcut::fromPlist(*value);
}

// The index of the item whose data is the given text, so a test can emit activated the way a
// user's choice would.
int comboIndex(QComboBox* combo, const char* data) { return combo->findData(QString(data)); }

}  // namespace

// The language key is removed before the pane opens so the picker shows "system". The other
// controls show their fresh values, including Alt+Space as the shortcut.
TEST(GeneralPane, AFreshInstallationShowsTheDefaults) {
    SettingsPaneFixture f;
    f.defaults.remove("Tilio.appLanguage");
    f.open(SettingsPane::general);
    auto& pane = f.pane<GeneralPane>();
    EXPECT_EQ(pane.languagePicker()->currentData().toString(), "system");
    EXPECT_TRUE(pane.menuBarSwitch()->isChecked());
    EXPECT_TRUE(pane.f4Switch()->isChecked());
    EXPECT_FALSE(pane.trackpadSwitch()->isChecked());
    EXPECT_EQ(pane.hotCornerPicker()->currentData().toString(), "none");
    EXPECT_FALSE(pane.launchAtLoginSwitch()->isChecked());
    EXPECT_EQ(pane.shortcutRecorder()->text(), "Alt+Space");
    EXPECT_EQ(f.controller->detail()->headerTitle(), "General");
}

// Each control writes its key at once: control → key → value written.
TEST(GeneralPane, EachControlWritesItsKey) {
    SettingsPaneFixture f;
    f.open(SettingsPane::general);
    struct Case {
        const char* control;
        std::function<void(GeneralPane&)> act;
        const char* key;
        const char* written;
    };
    // Cases run in order on one pane, so state carries over. The hot corner goes to topRight and
    // back to none, and Japanese comes last because it changes the header checked after the loop.
    const Case cases[] = {
        {"Show in menu bar off", [](GeneralPane& p) { p.menuBarSwitch()->click(); }, "Tilio.showMenuBarIcon", "false"},
        {"Launch with F4 off", [](GeneralPane& p) { p.f4Switch()->click(); }, "Tilio.f4HotKey.enabled", "false"},
        {"Trackpad gesture on", [](GeneralPane& p) { p.trackpadSwitch()->click(); },
         "Tilio.globalTrackpadGesture.enabled", "true"},
        {"Hot Corner: Top Right",
         [](GeneralPane& p) { emit p.hotCornerPicker()->activated(comboIndex(p.hotCornerPicker(), "topRight")); },
         "Tilio.hotCorner", "topRight"},
        {"Hot Corner: None",
         [](GeneralPane& p) { emit p.hotCornerPicker()->activated(comboIndex(p.hotCornerPicker(), "none")); },
         "Tilio.hotCorner", "none"},
        {"Dock icon: minimal", [](GeneralPane& p) { static_cast<QToolButton*>(p.dockIconButton(true))->click(); },
         "TilioIPC.dockIcon", "minimal"},
        {"App language: Japanese",
         [](GeneralPane& p) { emit p.languagePicker()->activated(comboIndex(p.languagePicker(), "japanese")); },
         "Tilio.appLanguage", "japanese"},
    };
    for (const Case& c : cases) {
        c.act(f.pane<GeneralPane>());  // the pane rebuilds its form after each change
        f.settle();
        EXPECT_EQ(stored(f.defaults, c.key), c.written) << c.control;
        // Prints each case as a table row to the test output.
        std::printf("| %-28s | %-38s | %-9s |\n", c.control, c.key, c.written);
    }
    EXPECT_EQ(f.controller->detail()->headerTitle(), "一般") << "the header follows the language at once";
}

// dockIconButton(false) is the style already in force, so clicking it must post no change
// notification from the defaults. The true button is the minimal one, as its accessible name
// shows.
TEST(GeneralPane, ChoosingTheDockStyleInForceAppliesNothing) {
    SettingsPaneFixture f;
    f.open(SettingsPane::general);
    int writes = 0;
    auto counter = f.center.addObserver(UserDefaults::didChangeNotification, &f.defaults,
                                        [&](const Notification&) { ++writes; });
    static_cast<QToolButton*>(f.pane<GeneralPane>().dockIconButton(false))->click();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(f.pane<GeneralPane>().dockIconButton(true)->accessibleName(), "Minimal Dock icon");
}

// The description depends first on the switch: off always invites turning it on, and on with trust
// describes the key. On without trust asks for Accessibility and is the only case with a grant
// button, whose click makes one trust request.
TEST(GeneralPane, F4DescriptionAndGrantAccessFollowTheSwitchAndTrust) {
    struct Case {
        bool enabled, trusted;
        const char* description;
        bool grant;
    } cases[] = {
        {true, true, "Open Tilio with the F4 or Launchpad key.", false},
        {true, false, "Grant Accessibility to capture the F4 or Launchpad key.", true},
        {false, false, "Turn on to open Tilio with the F4 or Launchpad key.", false},
        {false, true, "Turn on to open Tilio with the F4 or Launchpad key.", false},
    };
    for (const auto& c : cases) {
        SettingsPaneFixture f;
        f.defaults.set("Tilio.f4HotKey.enabled", c.enabled);
        // Set before opening, since the pane is built from these values.
        f.trust.trusted = c.trusted;
        f.open(SettingsPane::general);
        auto& pane = f.pane<GeneralPane>();
        EXPECT_EQ(pane.f4Description(), c.description);
        EXPECT_EQ(pane.grantAccessButton() != nullptr, c.grant) << c.description;
        if (pane.grantAccessButton()) {
            static_cast<QAbstractButton*>(pane.grantAccessButton())->click();
            EXPECT_EQ(f.trust.requests, 1);
        }
    }
}

TEST(GeneralPane, GrantAccessLogsAndAsks) {
    // Created before the fixture so every line the pane logs is captured.
    LogCapture log;
    SettingsPaneFixture f;
    f.trust.trusted = false;
    f.open(SettingsPane::general);
    auto* grant = f.pane<GeneralPane>().grantAccessButton();
    ASSERT_NE(grant, nullptr);
    QTest::mouseClick(grant, Qt::LeftButton);
    EXPECT_EQ(f.trust.requests, 1);
    EXPECT_EQ(log.count("Requesting Accessibility access"), 1);
}

// The recorder keeps the registry's stored form: key code and modifier mask.
TEST(GeneralPane, ShortcutRecorderStoresKeyCodeAndModifiers) {
    // Each recording stores the key code and modifier mask in its row. From these rows Ctrl is
    // 4096, Alt 2048, Shift 512 and Meta 256. Shift with 1, delivered as !, is stored and shown as
    // the 1 key with Shift.
    SettingsPaneFixture f;
    f.open(SettingsPane::general);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t keyCode, carbonModifiers;
        const char* shown;
    } cases[] = {
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 40, 4096 | 2048, "Ctrl+Alt+K"},
        {Qt::Key_Space, Qt::ControlModifier, 49, 4096, "Ctrl+Space"},
        {Qt::Key_F5, Qt::NoModifier, 96, 0, "F5"},
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, 18, 4096 | 512, "Ctrl+Shift+1"},
        {Qt::Key_L, Qt::MetaModifier | Qt::ShiftModifier, 37, 256 | 512, "Meta+Shift+L"},
    };
    for (const auto& c : cases) {
        // Fetched on every pass, so the test follows whatever recorder the pane shows at that
        // moment.
        QtShortcutRecorder* recorder = f.pane<GeneralPane>().shortcutRecorder();
        recorder->click();
        ASSERT_TRUE(recorder->isRecording());
        QTest::keyClick(recorder, c.key, c.modifiers);
        f.settle();
        auto shortcut = storedShortcut(f.defaults);
        ASSERT_TRUE(shortcut) << c.shown;
        EXPECT_EQ(shortcut->carbonKeyCode, c.keyCode) << c.shown;
        EXPECT_EQ(shortcut->carbonModifiers, c.carbonModifiers) << c.shown;
        EXPECT_EQ(f.pane<GeneralPane>().shortcutRecorder()->text(), c.shown);
        std::printf("| %-14s | keyCode %3u | modifiers %5u |\n", c.shown, shortcut->carbonKeyCode,
                    shortcut->carbonModifiers);
    }
    // A plain letter would take the key from every program: not recorded. Escape cancels.
    QtShortcutRecorder* recorder = f.pane<GeneralPane>().shortcutRecorder();
    recorder->click();
    // A letter without modifiers leaves the recorder waiting and stores nothing. Escape then ends
    // recording, so the stored key code stays 37 from the last row.
    QTest::keyClick(recorder, Qt::Key_A);
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(storedShortcut(f.defaults)->carbonKeyCode, 37u);
    // Backspace clears it; the registry reads that as no shortcut.
    recorder->click();
    // Backspace stores a value rather than removing the key, and that value decodes to no
    // shortcut.
    QTest::keyClick(recorder, Qt::Key_Backspace);
    f.settle();
    auto cleared = f.defaults.object(KeyboardShortcutRegistry::defaultsKey("showLaunchPanel"));
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(KeyboardShortcut::fromPlist(*cleared));
    EXPECT_EQ(f.pane<GeneralPane>().shortcutRecorder()->text(), "Record Shortcut");
}

// With another program holding Alt+Space, General showed "Alt+Space" as if it
// worked. It says the combination could not be taken until one is registered.
TEST(GeneralPane, AShortcutAnotherProgramHoldsIsSaidSoUntilOneIsTaken) {
    const struct {
        const char* language;
        const char* taken;
    } languages[] = {
        {"english", "Another app is using this shortcut. Record a different one."},
        {"simplifiedChinese", "其他应用正在使用此快捷键。请录制其他快捷键。"},
        {"japanese", "このショートカットは他のアプリが使用しています。別のショートカットを記録してください。"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        SettingsPaneFixture f(l.language);
        RegisteredShortcut registered(f);
        // Refusals are keyed by key code and modifier mask; 49 with 2048 is Space with Alt, as the
        // recorder rows pair them.
        registered.hotKeys.refusals[{49, 2048}] = 10;  // Alt+Space
        registered.openGeneral();
        auto& shortcuts = registered.shortcuts;
        auto& pane = f.pane<GeneralPane>();
        // The refused default still shows its combination, with the message beneath it rather than
        // in its place.
        EXPECT_EQ(pane.shortcutRecorder()->text(), "Alt+Space");
        EXPECT_EQ(pane.shortcutDescription().toStdString(), l.taken);
        EXPECT_NE(labelWithText(f.window(), l.taken), nullptr) << "shown under the shortcut";
        writeScreenshot(f.window().grab(), std::string("settings-general-shortcut-taken-") + l.language);

        QtShortcutRecorder* recorder = pane.shortcutRecorder();
        recorder->click();
        // Ctrl+Space is not refused, so recording it registers and the message goes away.
        QTest::keyClick(recorder, Qt::Key_Space, Qt::ControlModifier);
        f.settle();
        EXPECT_TRUE(shortcuts.isRegistered("showLaunchPanel"));
        EXPECT_NE(pane.shortcutDescription().toStdString(), l.taken);
        EXPECT_EQ(labelWithText(f.window(), l.taken), nullptr) << "the message went with the refusal";
        // Closes the settings side while registered still exists; registered is declared after f
        // and so is destroyed before it at the end of the pass.
        f.controller.reset();
    }
}

// Another program held Ctrl+Alt+K and let it go; recording Ctrl+Alt+K again
// still said another app used it and the key did nothing. Each recording is
// one attempt, whether or not the combination changed; other settings none.
TEST(GeneralPane, RecordingAFreedShortcutAgainTakesIt) {
    // Recording a refused combination counts one register call, and changing an unrelated setting
    // adds none. Recording the same combination again adds exactly one. Clearing the refusals
    // alone adds none; the next recording registers, removes the message, and one press of the
    // combination summons once.
    SettingsPaneFixture f;
    RegisteredShortcut registered(f);
    auto& hotKeys = registered.hotKeys;
    auto& shortcuts = registered.shortcuts;
    const KeyboardShortcut ctrlAltK = *QtKeyboardShortcut::fromKey(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    hotKeys.refusals[{ctrlAltK.carbonKeyCode, ctrlAltK.carbonModifiers}] = 10;
    int summons = 0;
    registered.openGeneral([&] { ++summons; });
    auto& pane = f.pane<GeneralPane>();
    QtShortcutRecorder* recorder = pane.shortcutRecorder();
    const char* refusal = "Another app is using this shortcut. Record a different one.";
    auto record = [&] {
        recorder->click();
        QTest::keyClick(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        f.settle();
    };

    record();
    // Baseline taken after the first recording, so the counts below are relative to it.
    const int attempts = hotKeys.registerCalls;
    EXPECT_TRUE(shortcuts.isRefused("showLaunchPanel"));
    EXPECT_NE(labelWithText(f.window(), refusal), nullptr);
    f.defaults.set("Tilio.someOtherSetting", 1);
    record();
    EXPECT_EQ(hotKeys.registerCalls, attempts + 1) << "one attempt a recording, none for another setting";
    EXPECT_TRUE(shortcuts.isRefused("showLaunchPanel"));

    hotKeys.refusals.clear();
    // With the refusal gone, a settings change still does not retry registration; only a recording
    // does.
    f.defaults.set("Tilio.someOtherSetting", 2);
    EXPECT_EQ(hotKeys.registerCalls, attempts + 1);
    record();
    EXPECT_EQ(hotKeys.registerCalls, attempts + 2);
    EXPECT_TRUE(shortcuts.isRegistered("showLaunchPanel")) << "the freed combination stayed refused";
    EXPECT_EQ(labelWithText(f.window(), refusal), nullptr) << "General still said another app used it";
    // Settle lets the summon run before the counter is read.
    EXPECT_TRUE(hotKeys.press(ctrlAltK.carbonKeyCode, ctrlAltK.carbonModifiers));
    f.settle();
    EXPECT_EQ(summons, 1);
}

TEST(GeneralPane, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    SettingsPaneFixture f;
    f.open(SettingsPane::general);
    // The entry lives under the home's .config/autostart, and its Exec line quotes the program
    // path and adds --launched-at-login.
    const auto entry = f.home / ".config/autostart/com.brenvik.Tilio.desktop";
    f.pane<GeneralPane>().launchAtLoginSwitch()->click();
    ASSERT_TRUE(std::filesystem::exists(entry));
    const std::string text = readFile(entry);
    EXPECT_NE(text.find("Exec=\"/opt/tilio/bin/Tilio\" --launched-at-login\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    f.settle();
    // After settle, the switch state comes from the entry on disk.
    EXPECT_TRUE(f.pane<GeneralPane>().launchAtLoginSwitch()->isChecked()) << "the switch reads the entry back";
    f.pane<GeneralPane>().launchAtLoginSwitch()->click();
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Launch at login is the file alone; no defaults key is written.
    EXPECT_FALSE(f.defaults.object("Tilio.launchAtLogin")) << "nothing under the program's own keys";
}

TEST(LaunchAtLogin, AnEntryTheDesktopHidesIsOff) {
    // Hidden=true, or the autostart-enabled key set to false, in the [Desktop Entry] group turns
    // the entry off, even with spaces around =. The same key under another group is ignored, and
    // Hidden=false leaves the entry on.
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=Tilio\n[Other]\nHidden=true\n", true},
        {"[Desktop Entry]\nHidden=false\n", true},
    };
    for (const auto& [text, enabled] : cases) {
        SCOPED_TRACE(text);
        TemporaryFolder folder;
        LaunchAtLogin login(folder / "autostart", "/usr/bin/Tilio");
        writeFile(folder / "autostart" / LaunchAtLogin::entryFileName, text);
        EXPECT_EQ(login.isEnabled(), enabled);
    }
}

// The name comes from the display name when it is a string, else the bundle name, else "Tilio". A
// missing version is "1.0" and a missing build is "1". In the pane, buttons 1 and 2 open links,
// the first one with /support. Button 0 checks for updates, orders the window out and keeps the
// update found before.
TEST(AboutPane, ShowsNameVersionAndBuildWithFallbacks) {
    struct Case {
        PlistDictionary info;
        const char *name, *version, *build;
    } cases[] = {
        {{{"CFBundleDisplayName", "Tilio Pro"}, {"CFBundleShortVersionString", "1.2.0"}, {"CFBundleVersion", "45"}},
         "Tilio Pro", "1.2.0", "45"},
        {{{"CFBundleName", "TilioName"}}, "TilioName", "1.0", "1"},
        {{{"CFBundleDisplayName", std::int64_t{7}}, {"CFBundleName", "Named"}}, "Named", "1.0", "1"},
        {{}, "Tilio", "1.0", "1"},
    };
    for (const auto& c : cases) {
        const AboutInfo about = AboutInfo::from(c.info);
        EXPECT_EQ(about.appName, c.name);
        EXPECT_EQ(about.appVersion, c.version);
        EXPECT_EQ(about.buildNumber, c.build);
    }
    SettingsPaneFixture f;
    f.open(SettingsPane::about);
    auto& pane = f.pane<AboutPane>();
    EXPECT_EQ(pane.versionLine(), "Version 1.0.0 (1)");
    pane.button(1)->click();
    pane.button(2)->click();
    ASSERT_EQ(f.openedURLs.size(), 2u);
    EXPECT_NE(f.openedURLs[0].find("/support"), std::string::npos);
    // Recording an update first lets the check show that About does not clear it.
    f.updater.updaterDidFindValidUpdate({"2.0", "200"});
    pane.button(0)->click();
    EXPECT_FALSE(f.window().isVisible()) << "the update check orders the window out";
    EXPECT_EQ(f.updater.availableVersion(), std::optional<std::string>("2.0")) << "About does not clear a found update";
}

// With no feed nothing can be checked: "Check for Update" says that no update source is set,
// in the settings' language, where it said "You're up to date!".
TEST(AboutPane, CheckForUpdateWithoutAFeedSaysNoUpdateSourceIsSet) {
    const std::pair<const char*, const char*> cases[] = {
        {"english", "No update source is set."},
        {"simplifiedChinese", "未设置更新来源。"},
        {"japanese", "アップデート元が設定されていません。"},
    };
    for (const auto& [language, said] : cases) {
        SCOPED_TRACE(language);
        SettingsPaneFixture f(language);
        f.open(SettingsPane::about);
        f.pane<AboutPane>().button(0)->click();
        f.settle();
        // Exactly one alert is shown, in the language the fixture was built with.
        EXPECT_EQ(f.alerts.messages, std::vector<std::string>{said});
    }
}

// "Show Dock Icon" stays until the program is pinned; pressing "Show" pins it and the row goes.
TEST(GeneralPane, TheShowDockIconRowPinsTheProgramAndGoes) {
    // The Show row appears only while the program's entry is not installed, whether or not a list
    // exists. Once the entry is installed the row is hidden, even when the desktop keeps no list.
    // Pressing Show pins the program and removes the row, and where a list exists the entry name
    // is appended at its end.
    struct Case {
        const char* name;
        bool entryInstalled;
        std::optional<std::vector<std::string>> favorites;
        bool rowShown;
    };
    const Case cases[] = {
        {"fresh, the desktop keeps a list", false, std::vector<std::string>{"firefox.desktop"}, true},
        {"fresh, no list", false, std::nullopt, true},
        {"installed and listed", true, std::vector<std::string>{TilioDockPinning::desktopEntryName}, false},
        {"installed, no list", true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPaneFixture f;
        // nullopt stands for a desktop that keeps no favourites list.
        f.favorites->list = c.favorites;
        // Writes the entry text the program would install for itself.
        if (c.entryInstalled)
            writeFile(f.pinning.entryPath(), *TilioDockPinning::entryText(TilioDockPinning::installedProgram()));
        f.open(SettingsPane::general);
        auto& pane = f.pane<GeneralPane>();
        ASSERT_EQ(pane.showDockIconButton() != nullptr, c.rowShown);
        EXPECT_TRUE(pane.dockIconButton(false)->isVisible()) << "the Dock icon row is always there";
        if (!c.rowShown) continue;
        if (c.favorites) writeScreenshot(f.window().grab(), "settings-general-dock-row");
        auto* show = static_cast<QAbstractButton*>(pane.showDockIconButton());
        EXPECT_EQ(show->text(), "Show");
        QTest::mouseClick(show, Qt::LeftButton);
        f.settle();
        EXPECT_EQ(pane.showDockIconButton(), nullptr);
        EXPECT_TRUE(f.pinning.isTilioAppPinned());
        if (c.favorites) {
            EXPECT_EQ(f.favorites->list->back(), TilioDockPinning::desktopEntryName);
        }
    }
}

// Toggling a switch once rebuilt the whole form: the view jumped back to the
// top and the keyboard focus was lost.
TEST(GeneralPane, ChangesUpdateTheControlsInPlace) {
    // F4 starts off and untrusted, so turning it on later brings the grant button. The window is
    // shown and activated so focus can be checked, and the form is scrolled to the bottom. Each
    // change must keep the same switch objects, the scroll position and, where one is given, the
    // focused widget.
    SettingsPaneFixture f;
    f.trust.trusted = false;
    f.defaults.set("Tilio.f4HotKey.enabled", false);
    f.open(SettingsPane::general);
    f.window().show();
    f.window().activateWindow();
    f.settle();
    auto& pane = f.pane<GeneralPane>();
    auto* scroll = pane.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int scrolled = scroll->verticalScrollBar()->value();
    // Needs a form taller than the window, or the kept scroll position would prove nothing.
    ASSERT_GT(scrolled, 0) << "the default window is too small for the whole form";
    QCheckBox* trackpad = pane.trackpadSwitch();
    QCheckBox* f4 = pane.f4Switch();

    struct Case {
        const char* change;
        std::function<void()> act;
        std::function<bool()> shown;
        QWidget* keepsFocus;
    };
    const Case cases[] = {
        {"a click on the trackpad switch",
         [&] {
             trackpad->setFocus();
             QTest::mouseClick(trackpad, Qt::LeftButton, {}, trackpad->rect().center());
         },
         [&] { return trackpad->isChecked() && f.defaults.boolValue("Tilio.globalTrackpadGesture.enabled") == true; },
         trackpad},
        {"the space bar on the F4 switch",
         [&] {
             f4->setFocus();
             // Space toggles a focused check box.
             QTest::keyClick(f4, Qt::Key_Space);
         },
         [&] {
             // Turning F4 on while untrusted must bring the grant button and the Accessibility
             // text into the same form.
             return f4->isChecked() && pane.grantAccessButton() != nullptr &&
                    pane.f4Description() == "Grant Accessibility to capture the F4 or Launchpad key.";
         },
         f4},
        {"a hot corner written elsewhere", [&] { f.defaults.set("Tilio.hotCorner", "bottomLeft"); },
         [&] { return pane.hotCornerPicker()->currentData().toString() == "bottomLeft"; }, nullptr},
        {"the Dock icon style", [&] { QTest::mouseClick(pane.dockIconButton(true), Qt::LeftButton); },
         [&] {
             return static_cast<QAbstractButton*>(pane.dockIconButton(true))->isChecked() &&
                    !static_cast<QAbstractButton*>(pane.dockIconButton(false))->isChecked();
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.act();
        f.settle();
        EXPECT_TRUE(c.shown());
        EXPECT_EQ(pane.trackpadSwitch(), trackpad) << "the form was built again";
        EXPECT_EQ(pane.f4Switch(), f4);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
        if (c.keepsFocus) {
            EXPECT_EQ(QApplication::focusWidget(), c.keepsFocus);
        }
    }
    EXPECT_EQ(f.defaults.string("TilioIPC.dockIcon"), "minimal");
}

// A program path no entry may hold: the switch goes back off and the log says why.
TEST(GeneralPane, ARefusedLaunchAtLoginEntryTurnsTheSwitchBackOffAndIsLogged) {
    SettingsPaneFixture f;
    SettingsServices services = f.baseServices();
    // Replaces the launch-at-login service before opening, with a program path that the entry
    // writer refuses.
    services.launchAtLogin = LaunchAtLogin(f.home / ".config/autostart", "/opt/escape\x1b[2J/Tilio");
    LogCapture log;
    f.open(std::move(services), SettingsPane::general);
    f.pane<GeneralPane>().launchAtLoginSwitch()->click();
    // The click tries to write the entry; the refusal turns the switch back off and leaves no
    // file.
    EXPECT_FALSE(f.pane<GeneralPane>().launchAtLoginSwitch()->isChecked());
    EXPECT_FALSE(std::filesystem::exists(f.home / ".config/autostart" / LaunchAtLogin::entryFileName));
    EXPECT_EQ(log.count("Could not turn launch at login on: "), 1);
}

// The desktop's favourites come from its tool, which may hang: asked on the main thread at every
// show of the pane and at "Show", it held the settings window.
TEST(GeneralPane, TheDesktopsFavouritesAreAskedOffTheMainThread) {
    // With background work held, opening the pane reads no favourites and shows no row, and
    // draining the background tasks reads the list and brings the row. Pressing Show makes no read
    // on the main thread and leaves the list unchanged. Only the queued work appends the entry and
    // removes the row.
    SettingsPaneFixture f;
    f.favorites->list = std::vector<std::string>{"firefox.desktop"};
    // Installed but not in the list: the answer needs the list.
    writeFile(f.pinning.entryPath(), *TilioDockPinning::entryText(TilioDockPinning::installedProgram()));
    f.scheduler.holdBackgroundWork(true);
    f.open(SettingsPane::general);
    auto& pane = f.pane<GeneralPane>();
    EXPECT_EQ(f.favorites->reads, 0) << "read while the pane was shown";
    EXPECT_EQ(pane.showDockIconButton(), nullptr) << "nothing known yet: no row";
    // runOneBackgroundTask is called until it reports that no task ran, draining the queue.
    while (f.scheduler.runOneBackgroundTask()) {
    }
    f.settle();
    EXPECT_GT(f.favorites->reads, 0);
    ASSERT_NE(pane.showDockIconButton(), nullptr);

    const int readsBefore = f.favorites->reads;
    QTest::mouseClick(static_cast<QAbstractButton*>(pane.showDockIconButton()), Qt::LeftButton);
    // Handles the click's main-thread events only; the held background work stays queued.
    QApplication::processEvents();
    EXPECT_EQ(f.favorites->reads, readsBefore) << "pinned on the main thread";
    EXPECT_EQ(f.favorites->list->size(), 1u);
    while (f.scheduler.runOneBackgroundTask()) {
    }
    f.settle();
    EXPECT_EQ(pane.showDockIconButton(), nullptr);
    EXPECT_EQ(f.favorites->list->back(), TilioDockPinning::desktopEntryName);
}
