#pragma once

#include <optional>

#include "Models/LaunchItem.hpp"
#include "Services/ApplicationUninstallPlan.hpp"
#include "Views/Uninstaller/UninstallPopoverChrome.hpp"

namespace tilio {

class UninstallMetricsRow;

// While the uninstall is being planned or carried out: header, a spinner and,
// with a plan, its two size metrics. No buttons.
class UninstallProgressPopover : public UninstallPopoverChrome {
    Q_OBJECT
public:
    UninstallProgressPopover(LaunchItem item, QString title, QString message,
                             std::optional<ApplicationUninstallPlan> plan, QWidget* parent = nullptr);
    UninstallMetricsRow* metricsRow() const { return metrics_; }

private:
    UninstallMetricsRow* metrics_ = nullptr;
};

}  // namespace tilio
