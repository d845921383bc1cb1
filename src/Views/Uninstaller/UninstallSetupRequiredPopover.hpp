#pragma once

#include <functional>

#include "Models/LaunchItem.hpp"
#include "Views/Uninstaller/UninstallPopoverChrome.hpp"

namespace tilio {

class UninstallButton;

// Asks for the uninstaller's set-up (the helper, Full Disk Access or both;
// it reads the same whichever is missing): Cancel / Grant Permission.
class UninstallSetupRequiredPopover : public UninstallPopoverChrome {
    Q_OBJECT
public:
    UninstallSetupRequiredPopover(LaunchItem item, bool missingFullDiskAccess, bool missingHelper,
                                  std::function<void()> onCancel, std::function<void()> onOpenUninstallerSettings,
                                  QWidget* parent = nullptr);
    UninstallButton* cancelButton() const { return cancel_; }
    UninstallButton* grantButton() const { return grant_; }

private:
    UninstallButton* cancel_;
    UninstallButton* grant_;
};

}  // namespace tilio
