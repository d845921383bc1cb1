#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/TilioGlobalTrackpadGestureEvent.hpp"

namespace tilio {

class AlertPresenter;
class FilePanelPresenter;
class TilioPrivilegedHelperClient;
class MenuPresenter;
class NotificationCenter;
class QtMainMenu;
class QtPanelEnvironment;
class Scheduler;
class SettingsWindowController;
class StatusItemController;
class TilioActivationController;
class TilioPanelController;
class TilioStore;
class TilioUpdaterController;
class UserDefaults;
class X11ActivationPlatform;

// The program's delegate: builds and keeps the long-lived controllers (the
// settings window, the launch panel and the activation controller are made on
// first use), installs the main menu, applies the icon style, starts the
// updater and the status item, and then shows the panel at once — or, after
// a launch at login, prepares it hidden. Re-opening the program toggles the
// panel. Every callback it hands out does nothing once it is gone.
class TilioAppDelegate : public QObject {
    Q_OBJECT
public:
    struct Environment {
        Scheduler& scheduler;
        UserDefaults& defaults;
        NotificationCenter& notifications;
        TilioUpdaterController& updater;
        MenuPresenter& menus;
        std::vector<std::filesystem::path> applicationRoots = {};  // the folders scanned for applications
        std::function<void()> quit = {};
        std::function<void(const std::string& url)> openURL = {};
        bool launchedAtLogin = false;
        std::string x11Display = {};  // empty: the DISPLAY of the environment
        bool startsActivation = true;
        std::string helperSocketPath = {};  // empty: the installed helper's socket
        FilePanelPresenter* filePanels = nullptr;  // the settings window's open and save panels
        AlertPresenter* alerts = nullptr;
        // The helper client of the settings window and the panel's uninstall flow; none: one on helperSocketPath.
        std::shared_ptr<TilioPrivilegedHelperClient> helperClient = {};
    };

    explicit TilioAppDelegate(Environment environment);
    ~TilioAppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Toggles the panel whatever the flag says; always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void openSettingsMenuItem();

    SettingsWindowController& settingsWindowController();
    TilioPanelController& panelController();
    TilioActivationController& activationController();
    StatusItemController* statusItemController() const { return statusItemController_.get(); }
    TilioStore& store();
    QtMainMenu* mainMenu() const { return mainMenu_.get(); }

    void handleTrackpadGestureEvent(const TilioGlobalTrackpadGestureEvent& event);

    // Seconds from the panel's first show to the hand-back of what start-up alone needed.
    static constexpr double startSettleDelay = 1.0;

private:
    static void releaseStartMemory();
    void installMainMenu();
    // environment_.helperClient, made on first use when none was given.
    std::shared_ptr<TilioPrivilegedHelperClient> helperClient();
    // The updater, the status item and global activation.
    void startServices();
    void showStoredIconStyle();
    std::function<void()> weakly(std::function<void(TilioAppDelegate&)> action);
    // The store while the delegate lives.
    std::function<TilioStore*()> weaklyReturning();

    Environment environment_;
    std::unique_ptr<SettingsWindowController> settingsWindowController_;
    std::unique_ptr<QtPanelEnvironment> panelEnvironment_;
    std::unique_ptr<TilioPanelController> panelController_;
    TilioStore* store_ = nullptr;
    std::unique_ptr<X11ActivationPlatform> activationPlatform_;
    std::unique_ptr<TilioActivationController> activationController_;
    std::unique_ptr<StatusItemController> statusItemController_;
    std::unique_ptr<QtMainMenu> mainMenu_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
