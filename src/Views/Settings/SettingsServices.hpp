#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Images/Image.hpp"
#include "Platform/Processes/LaunchAtLogin.hpp"
#include "Services/TilioBackupManager.hpp"

namespace tilio {

class AccessibilityTrust;
class AlertPresenter;
class BackupImportModel;
class FilePanelPresenter;
class HelperSetupModel;
class KeyboardShortcutRegistry;
class TilioPrivilegedHelperClient;
class TilioDockPinning;
class TilioStore;
class TilioUpdaterController;
class UserDefaults;

// What the settings panes reach of the program. Pointers may be null: the
// control that needs a missing piece is disabled or does nothing.
struct SettingsServices {
    UserDefaults* defaults = nullptr;
    TilioUpdaterController* updater = nullptr;
    std::function<void(const std::string&)> openURL;
    AccessibilityTrust* accessibility = nullptr;
    // Asks for Accessibility (the activation controller's prompt); the settings
    // window supplies it for `accessibility` when null.
    std::function<void()> requestAccessibilityAccess;
    // The program's registry; KeyboardShortcutRegistry::shared() when null.
    KeyboardShortcutRegistry* shortcuts = nullptr;
    std::optional<LaunchAtLogin> launchAtLogin;  // LaunchAtLogin::standard() when none
    TilioDockPinning* dockPinning = nullptr;     // TilioDockPinning::standard() with the program's icon when null
    FilePanelPresenter* filePanels = nullptr;
    AlertPresenter* alerts = nullptr;
    // The launcher's store, made on first use; null without one.
    std::function<TilioStore*()> store;
    TilioBackupManager::Environment backup;
    // An application's icon for a file path, point size and scale; a plain tile when null.
    std::function<Image(const std::string& path, double points, double scale)> icon;
    // The helper's client; none leaves the helper rows without actions.
    std::shared_ptr<TilioPrivilegedHelperClient> helperClient;
    // Full Disk Access probe; detectFullDiskAccess() when null.
    std::function<bool()> fullDiskAccess;
    // Long-lived state shared by every pane built: made by the window controller when null.
    HelperSetupModel* helperSetup = nullptr;
    BackupImportModel* backupImport = nullptr;
};

}  // namespace tilio
