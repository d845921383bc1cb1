#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Menu.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Text/PropertyList.hpp"
#include "Support/SettingsKeys.hpp"

namespace tilio {

class MenuPresenter;
class Scheduler;
class TilioUpdaterController;
class UserDefaults;

// The program's item in the system tray while "Tilio.showMenuBarIcon" is on
// (absent or not a Boolean counts as on), added or removed at once when the
// setting changes. A left click calls `onOpen`; a right click opens a menu
// built anew each time: Settings, the version, Check for Updates…, Help, Quit.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* showMenuBarIconKey = SettingsKeys::showMenuBarIcon;

    struct Services {
        UserDefaults& defaults;
        NotificationCenter& notifications;
        Scheduler& scheduler;
        MenuPresenter& menus;
        TilioUpdaterController& updater;
        std::function<void(const std::string& url)> openURL;
        std::function<void()> quit;
    };

    StatusItemController(Services services, std::function<void()> onOpen, std::function<void()> onSettings);
    ~StatusItemController() override;

    bool shouldShowMenuBarIcon() const;
    void applyMenuBarIconPreference();
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    QIcon makeStatusItemImage() const;
    // Left click: onOpen; right click: the menu.
    void statusItemClicked(bool rightClick);
    Menu makeMenu();
    std::string versionInfoTitle() const;
    // The version line for an information dictionary ("CFBundleShortVersionString", "CFBundleVersion").
    static std::string versionInfoTitle(const PlistDictionary& info);
    // The program's own information: its version; no build number.
    static PlistDictionary mainBundleInfo();

    void openSettings();
    void checkForUpdates();
    void openHelp();
    void quitTilio();

private:
    Services services_;
    std::function<void()> onOpen_;
    std::function<void()> onSettings_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    bool reportedMissingTray_ = false;
    ObserverToken defaultsObserver_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
