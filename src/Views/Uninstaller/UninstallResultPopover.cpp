/*
 * Builds the popover shown after an uninstall from an ApplicationUninstallResult. Whether
 * failedDataRemovals is empty decides every part that varies: the header's text and tile, the
 * permission notice, the collapsible failure list and the two extra buttons. The metrics row and
 * Done always appear. A retry goes through retry and setRetrying, which keep the button busy until
 * the asynchronous action calls done. Pointers to the built children are kept for the accessors
 * and stay null for parts that were not built.
 */
#include "Views/Uninstaller/UninstallResultPopover.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include "Views/Uninstaller/Core/ByteCountFormatter.hpp"
#include "Views/Uninstaller/Core/UninstallDisplayTarget.hpp"
#include "Views/Uninstaller/UninstallButton.hpp"
#include "Views/Uninstaller/UninstallDetailsSection.hpp"
#include "Views/Uninstaller/UninstallHeader.hpp"
#include "Views/Uninstaller/UninstallMetricsRow.hpp"
#include "Views/Uninstaller/UninstallPermissionNotice.hpp"
#include "Views/Uninstaller/UninstallText.hpp"

namespace tilio {

using S = UninstallPopoverStyle;

namespace {

QString byteText(std::int64_t count) { return QString::fromStdString(ByteCountFormatter::string(count)); }

// The failed items: path and reason each, scrolling past 150 points.
class FailureList : public QScrollArea {
public:
    // For each failure, shows its path in monospace above its error description. The entries are
    // measured to set a height capped at 150.
    explicit FailureList(const std::vector<ApplicationUninstallResult::RemovalFailure>& failures) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        auto* body = new QWidget;
        auto* stack = new QVBoxLayout(body);
        stack->setContentsMargins(10, 10, 10, 10);
        stack->setSpacing(10);
        for (const auto& failure : failures) {
            auto* entry = new QVBoxLayout;
            entry->setSpacing(4);
            auto* path = new UninstallText(QString::fromStdString(failure.url().string()),
                                           S::font(11, QFont::Medium, true), S::primary());
            path->setElideMode(Qt::ElideMiddle);
            // The Ignored horizontal policy lets the path shrink to the list's width, so
            // ElideMiddle cuts out its middle instead of widening the list.
            path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            entry->addWidget(path);
            entry->addWidget(new UninstallText(QString::fromStdString(failure.errorDescription), S::font(11),
                                               S::secondary(), 2));
            stack->addLayout(entry);
        }
        // The stretch keeps the entries at the top when the area is taller than they are.
        stack->addStretch(1);
        setWidget(body);
        // 384 is the 420-wide popover less 18 of padding on each side, and the list's own 10-pixel
        // margins take it to 364.
        const int width = 384 - 20;
        const int content = stack->hasHeightForWidth() ? stack->heightForWidth(width) : body->sizeHint().height();
        // A list taller than 150 scrolls, while a shorter one keeps its content height, so 90
        // stays 90.
        setFixedHeight(std::min(content, 150));
    }

protected:
    // Paints a faint rounded backing on the viewport, then lets QScrollArea paint over it.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(S::black(0.035));
        painter.drawRoundedRect(QRectF(viewport()->rect()), 10, 10);
        // The painter is ended first, since a paint device can have only one active painter at a
        // time.
        painter.end();
        QScrollArea::paintEvent(event);
    }
};

}  // namespace

UninstallResultPopover::UninstallResultPopover(LaunchItem item, ApplicationUninstallResult result,
                                               bool hasFullDiskAccess, std::function<void()> onDone,
                                               UninstallAsyncAction onRetryFailedItems,
                                               std::function<void()> onOpenPrivacySettings, QWidget* parent)
    : UninstallPopoverChrome(parent), onRetryFailedItems_(std::move(onRetryFailedItems)) {
    const auto& failures = result.failedDataRemovals;
    const bool failed = !failures.empty();
    const std::string name = item.customDisplayName.value_or(item.displayName);
    auto* stack = this->stack();
    stack->setSpacing(14);
    // Each outcome gets its own title, message and accessory tile; only the success title names
    // the app.
    if (failed)
        header_ = new UninstallHeader(item, S::text("Uninstalled with issues"),
                                      S::text("The app was removed, but some app data could not be deleted."),
                                      new UninstallAccessoryTile(UninstallAccessoryTile::Kind::warning));
    else
        header_ = new UninstallHeader(item, S::format("Uninstalled %@", {name}),
                                      S::text("The app and confirmed user data were removed from this Mac."),
                                      new UninstallAccessoryTile(UninstallAccessoryTile::Kind::success));
    stack->addWidget(header_);
    std::int64_t removedBytes = 0;
    // Only the targets that were actually removed are counted; failed ones add nothing.
    for (const auto& target : result.removedDataTargets) removedBytes += target.byteCount;
    stack->addWidget(new UninstallMetricsRow({
        {QUuid::createUuid(), UninstallSymbol::folder, S::text("App Data"), byteText(removedBytes)},
        {QUuid::createUuid(), UninstallSymbol::app, S::text("App"), byteText(result.appByteCount)},
    }));
    // openPrivacy tolerates an empty callback and is shared by the notice and the "Open Full Disk
    // Access" button.
    auto openPrivacy = [onOpenPrivacySettings] {
        if (onOpenPrivacySettings) onOpenPrivacySettings();
    };
    if (failed) {
        // The notice appears only when access is missing and at least one failed path is one that
        // requiresFullDiskAccess flags.
        const bool mayNeedAccess = std::ranges::any_of(failures, [](const auto& failure) {
            return UninstallDisplayTarget::requiresFullDiskAccess(failure.url());
        });
        if (!hasFullDiskAccess && mayNeedAccess) {
            notice_ = new UninstallPermissionNotice(openPrivacy);
            stack->addWidget(notice_);
        }
        // The section keeps its expanded state in showsDetails_, which starts false. Its summary
        // counts the failures, for example "3 failed removals".
        details_ = new UninstallDetailsSection(
            &showsDetails_, S::format("%d failed removals", {static_cast<std::int64_t>(failures.size())}),
            S::text("Failed removals"), std::nullopt, new FailureList(failures));
        stack->addWidget(details_);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (failed) {
        openFullDiskAccess_ = new UninstallButton(S::text("Open Full Disk Access"), UninstallSecondaryButtonStyle());
        connect(openFullDiskAccess_, &QAbstractButton::clicked, this, openPrivacy);
        retry_ = new UninstallButton(S::text("Retry Failed Items"), UninstallSecondaryButtonStyle());
        connect(retry_, &QAbstractButton::clicked, this, &UninstallResultPopover::retry);
        buttons->addWidget(openFullDiskAccess_);
        buttons->addWidget(retry_);
    }
    // The stretch keeps the failure buttons at the left and pushes Done to the right edge.
    buttons->addStretch(1);
    done_ = new UninstallButton(S::text("Done"), UninstallSecondaryButtonStyle());
    // onDone is moved into the handler, and an empty onDone makes the click do nothing.
    connect(done_, &QAbstractButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone) onDone();
    });
    buttons->addWidget(done_);
    stack->addLayout(buttons);
}

void UninstallResultPopover::setRetrying(bool retrying) {
    isRetrying_ = retrying;
    // Without failures there is no retry button, so only the flag changes.
    if (!retry_) return;
    retry_->setEnabled(!retrying);
    retry_->setBusy(retrying);
    retry_->setText(retrying ? S::text("Retrying...") : S::text("Retry Failed Items"));
}

void UninstallResultPopover::retry() {
    // Clicks made while a retry is running are ignored.
    if (isRetrying_ || !retry_) return;
    setRetrying(true);
    if (!onRetryFailedItems_) return;
    QPointer<UninstallResultPopover> self(this);
    // The done value is ignored, so any completion clears the busy state. The weak pointer covers
    // a popover deleted before the action finishes.
    onRetryFailedItems_([self](bool) {
        if (self) self->setRetrying(false);
    });
}

}  // namespace tilio
