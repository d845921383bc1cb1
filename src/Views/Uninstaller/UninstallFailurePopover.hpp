#pragma once

#include <functional>

#include "Models/LaunchItem.hpp"
#include "Views/Uninstaller/UninstallPopoverChrome.hpp"

namespace tilio {

class UninstallButton;
class UninstallHeader;

// The uninstall cannot go on: "Unable to uninstall <name>", the message as
// given, and Done.
class UninstallFailurePopover : public UninstallPopoverChrome {
    Q_OBJECT
public:
    UninstallFailurePopover(LaunchItem item, QString message, std::function<void()> onDone, QWidget* parent = nullptr);
    UninstallHeader* header() const { return header_; }
    UninstallButton* doneButton() const { return done_; }

private:
    UninstallHeader* header_;
    UninstallButton* done_;
};

}  // namespace tilio
