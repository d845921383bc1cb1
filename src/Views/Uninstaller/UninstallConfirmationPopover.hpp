#pragma once

#include <functional>

#include "Models/LaunchItem.hpp"
#include "Services/ApplicationUninstallPlan.hpp"
#include "Views/Uninstaller/UninstallPopoverActions.hpp"
#include "Views/Uninstaller/UninstallPopoverChrome.hpp"

namespace tilio {

class UninstallButton;
class UninstallDetailsSection;
class UninstallTargetList;

// Asks the user to confirm: header, three size metrics, the collapsible list
// of what goes, and Cancel / Uninstall. "Uninstall" starts the uninstall once;
// while it runs both buttons are disabled and it shows a spinner.
class UninstallConfirmationPopover : public UninstallPopoverChrome {
    Q_OBJECT
public:
    UninstallConfirmationPopover(LaunchItem item, ApplicationUninstallPlan plan, bool hasFullDiskAccess,
                                 std::function<void()> onCancel, UninstallAsyncAction onConfirm,
                                 std::function<void()> onOpenPrivacySettings, QWidget* parent = nullptr);

    void confirm();
    bool isConfirming() const { return isConfirming_; }
    bool showsDetails() const { return showsDetails_; }
    UninstallButton* cancelButton() const { return cancel_; }
    UninstallButton* uninstallButton() const { return uninstall_; }
    UninstallDetailsSection* details() const { return details_; }
    UninstallTargetList* targetList() const { return list_; }

private:
    void setConfirming(bool confirming);

    UninstallAsyncAction onConfirm_;
    bool showsDetails_ = false;
    bool isConfirming_ = false;
    UninstallButton* cancel_;
    UninstallButton* uninstall_;
    UninstallDetailsSection* details_;
    UninstallTargetList* list_;
};

}  // namespace tilio
