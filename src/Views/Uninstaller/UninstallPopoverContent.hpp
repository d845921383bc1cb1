#pragma once

#include <QWidget>
#include <functional>

#include "Views/Uninstaller/Core/UninstallPanelSession.hpp"

namespace tilio {

// What the popovers may ask of the uninstall session.
struct UninstallPopoverCallbacks {
    std::function<void()> onCancel;
    std::function<void(const LaunchItem&, const ApplicationUninstallPlan&, std::function<void(bool)> done)> onConfirm;
    std::function<void(const ApplicationUninstallResult&, std::function<void(bool)> done)> onRetryFailedItems;
    std::function<void()> onOpenPrivacySettings;
    std::function<void()> onOpenUninstallerSettings;
};

// The popover for a session's phase, wired to the callbacks.
struct UninstallPopoverContent {
    static QWidget* make(const UninstallPanelSession& session, bool hasFullDiskAccess,
                         const UninstallPopoverCallbacks& callbacks);
};

}  // namespace tilio
