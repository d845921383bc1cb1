#pragma once

#include <functional>

#include "Models/LaunchItem.hpp"
#include "Services/ApplicationUninstallResult.hpp"
#include "Views/Uninstaller/UninstallPopoverActions.hpp"
#include "Views/Uninstaller/UninstallPopoverChrome.hpp"

namespace tilio {

class UninstallButton;
class UninstallDetailsSection;
class UninstallHeader;
class UninstallPermissionNotice;

// What the uninstall did. Without failures: a green tile, the two sizes and
// Done. With failures: a warning, the Full Disk Access notice where it may
// help, the failed items, "Open Full Disk Access", "Retry Failed Items" (once
// at a time) and Done.
class UninstallResultPopover : public UninstallPopoverChrome {
    Q_OBJECT
public:
    UninstallResultPopover(LaunchItem item, ApplicationUninstallResult result, bool hasFullDiskAccess,
                           std::function<void()> onDone, UninstallAsyncAction onRetryFailedItems,
                           std::function<void()> onOpenPrivacySettings, QWidget* parent = nullptr);

    void retry();
    bool isRetrying() const { return isRetrying_; }
    UninstallHeader* header() const { return header_; }
    UninstallButton* retryButton() const { return retry_; }
    UninstallButton* openFullDiskAccessButton() const { return openFullDiskAccess_; }
    UninstallButton* doneButton() const { return done_; }
    UninstallPermissionNotice* permissionNotice() const { return notice_; }
    UninstallDetailsSection* details() const { return details_; }

private:
    void setRetrying(bool retrying);

    UninstallAsyncAction onRetryFailedItems_;
    bool showsDetails_ = false;
    bool isRetrying_ = false;
    UninstallHeader* header_;
    UninstallButton* retry_ = nullptr;
    UninstallButton* openFullDiskAccess_ = nullptr;
    UninstallButton* done_;
    UninstallPermissionNotice* notice_ = nullptr;
    UninstallDetailsSection* details_ = nullptr;
};

}  // namespace tilio
