/*
 * Shared setup for settings-window tests: a temporary home, a manual scheduler, a notification
 * centre and defaults, installed as the process-wide current ones by the constructor and removed
 * by the destructor. It adds fakes for accessibility trust, desktop favourites and alerts.
 * baseServices wires all of these into a SettingsServices, open builds a SettingsWindowController
 * on them and shows a pane, and pane<T> fetches that pane's view. Actions on a view must be
 * followed by settle(), because views queue their work on the scheduler and the Qt event loop.
 */
#pragma once

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>

#include "App/Qt/SettingsWindowController.hpp"
#include "Platform/AlertPresenter.hpp"
#include "Platform/Input/AccessibilityTrust.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Platform/TilioDockPinning.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/UserDefaults.hpp"
#include "Platform/Files/UserFolders.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Views/Settings/DetailView.hpp"
#include "fixtures/QtTestApplication.hpp"
#include "fixtures/TemporaryFolder.hpp"

namespace tilio::testing {

using fixtures::TemporaryFolder;

// Reports whatever trusted holds and counts requestTrust calls without changing trusted.
struct FakeTrust final : AccessibilityTrust {
    bool trusted = true;
    int requests = 0;
    bool isProcessTrusted() const override { return trusted; }
    void requestTrust() override { ++requests; }
};

// A desktop's favourites list held in memory; none by default (a desktop that keeps no list).
struct FakeFavorites final : TilioDockPinning::Favorites {
    std::optional<std::vector<std::string>> list;
    mutable int reads = 0;
    TilioDockPinning::FavoritesAnswer read() const override {
        ++reads;
        return list ? TilioDockPinning::FavoritesAnswer::listing(*list) : TilioDockPinning::FavoritesAnswer::none();
    }
    // Appends to the held list and reports success; it requires list to have been set first.
    bool append(const std::string& entry) override {
        list->push_back(entry);
        return true;
    }
};

// The updater's windows, by their messages.
struct RecordingAlerts final : AlertPresenter {
    std::vector<std::string> messages;
    // Records the message text and answers 0 as the chosen button for every alert.
    int runModal(const Alert& alert) override {
        messages.push_back(alert.messageText);
        return 0;
    }
};

// A settings window on a temporary home, its own defaults, notification
// centre and virtual-time scheduler.
struct SettingsPaneFixture {
    TemporaryFolder home{"tilio-settings"};
    ManualScheduler scheduler;
    NotificationCenter center;
    UserDefaults defaults;
    FakeTrust trust;
    // Declared before pinning, which takes it (and home) in its initializer.
    std::shared_ptr<FakeFavorites> favorites = std::make_shared<FakeFavorites>();
    // An entry counts only while its program exists: this test program stands in for it.
    TilioDockPinning pinning{home / ".local/share/applications", TilioDockPinning::installedProgram(), favorites};
    RecordingAlerts alerts;
    // The updater takes the scheduler, the centre and the alerts, so all three must be declared
    // above it.
    TilioUpdaterController updater{{.feed = {}, .currentVersion = "1.0.0", .scheduler = &scheduler,
                                    .notifications = &center, .alerts = &alerts}};
    std::vector<std::string> openedURLs;
    std::unique_ptr<SettingsWindowController> controller;

    // Makes sure a QApplication exists and stores the interface language before any window is
    // opened.
    explicit SettingsPaneFixture(const char* language = "english") {
        qtTestApplication();
        UserFolders::setCurrent(home.path());
        Scheduler::setMain(&scheduler);
        NotificationCenter::setDefaultCenter(&center);
        UserDefaults::setStandard(&defaults);
        defaults.set("Tilio.appLanguage", language);
    }
    ~SettingsPaneFixture() {
        // The controller is destroyed while the global scheduler, centre and defaults are still
        // installed, so the window's teardown still finds them.
        controller.reset();
        UserDefaults::setStandard(nullptr);
        NotificationCenter::setDefaultCenter(nullptr);
        Scheduler::setMain(nullptr);
    }

    SettingsServices baseServices() {
        SettingsServices services;
        services.defaults = &defaults;
        services.updater = &updater;
        services.openURL = [this](const std::string& url) { openedURLs.push_back(url); };
        services.accessibility = &trust;
        services.launchAtLogin = LaunchAtLogin(home / ".config/autostart", "/opt/tilio/bin/Tilio");
        services.dockPinning = &pinning;
        return services;
    }
    void open(SettingsServices services, SettingsPane pane) {
        // Replaces any controller already open, destroying the previous window.
        controller = std::make_unique<SettingsWindowController>(std::move(services));
        controller->show(pane);
        settle();
    }
    void open(SettingsPane pane) { open(baseServices(), pane); }

    // Runs what the views queued: the event loop and the main queue.
    void settle() {
        // Four rounds, because Qt events can queue scheduler work and the scheduler can post Qt
        // events; a chain of more hand-offs than that would stay pending.
        for (int i = 0; i < 4; ++i) {
            scheduler.runUntilIdle();
            QApplication::processEvents();
        }
    }
    template <typename Pane>
    Pane& pane() {
        // Throws, instead of returning null, when the shown pane is not of type Pane.
        auto* pane = qobject_cast<Pane*>(controller->detail()->paneView());
        if (!pane) throw std::runtime_error("the detail area shows another pane");
        return *pane;
    }
    QWidget& window() { return *controller->window(); }
};

}  // namespace tilio::testing
