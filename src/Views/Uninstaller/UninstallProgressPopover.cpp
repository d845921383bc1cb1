/*
 * Builds the progress popover: a header, a centred 32-point spinner and, only when a plan is
 * given, a metrics row. The row sets the sum of the plan's data target sizes beside the app's own
 * size, both formatted by ByteCountFormatter.
 */
#include "Views/Uninstaller/UninstallProgressPopover.hpp"

#include "Views/Uninstaller/Core/ByteCountFormatter.hpp"
#include "Views/Uninstaller/UninstallHeader.hpp"
#include "Views/Uninstaller/UninstallMetricsRow.hpp"
#include "Views/Uninstaller/UninstallProgressIndicator.hpp"

namespace tilio {

using S = UninstallPopoverStyle;

UninstallProgressPopover::UninstallProgressPopover(LaunchItem item, QString title, QString message,
                                                   std::optional<ApplicationUninstallPlan> plan, QWidget* parent)
    : UninstallPopoverChrome(parent) {
    auto* stack = this->stack();
    stack->setSpacing(16);
    stack->addWidget(new UninstallHeader(item, title, message));
    stack->addSpacing(4);
    stack->addWidget(new UninstallProgressIndicator(32), 0, Qt::AlignHCenter);
    if (plan) {
        std::int64_t dataBytes = 0;
        // An empty target list shows zero bytes of app data.
        for (const auto& target : plan->dataTargets) dataBytes += target.byteCount;
        metrics_ = new UninstallMetricsRow({
            {QUuid::createUuid(), UninstallSymbol::folder, S::text("App Data"),
             QString::fromStdString(ByteCountFormatter::string(dataBytes))},
            {QUuid::createUuid(), UninstallSymbol::app, S::text("App"),
             QString::fromStdString(ByteCountFormatter::string(plan->appByteCount))},
        });
        stack->addWidget(metrics_);
    }
}

}  // namespace tilio
