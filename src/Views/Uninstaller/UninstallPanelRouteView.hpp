#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <optional>

#include "Views/Uninstaller/UninstallPopoverContent.hpp"
#include "Views/Uninstaller/UninstallPopoverWindow.hpp"

namespace tilio {


// Hosts the uninstall popover for the panel view `anchorView`: shows it
// pointing at the anchor (panel coordinates, origin top left), changes its
// content in place as the session moves on, and shows it again only for a new
// session or an anchor moved by more than 2 points. A user's dismissal (a
// click outside, Escape) calls onCancel once and is remembered for that
// session; closing from this side (closeFromView) calls nothing.
class UninstallPanelRouteView : public QObject {
    Q_OBJECT
public:
    static constexpr double anchorTolerance = 2;
    static constexpr int anchorSide = 58;

    explicit UninstallPanelRouteView(QWidget* anchorView);
    ~UninstallPanelRouteView() override;

    void update(const UninstallPanelSession& session, bool hasFullDiskAccess, QPointF anchor,
                UninstallPopoverCallbacks callbacks);
    void closeFromView();

    UninstallPopoverWindow* popover() const { return popover_; }
    bool isShown() const;

private:
    void showPopover(QPointF anchor);
    void popoverDidClose();

    QPointer<QWidget> anchorView_;
    QPointer<UninstallPopoverWindow> popover_;
    std::optional<Uuid> representedSessionID_;
    std::optional<Uuid> userDismissedSessionID_;
    QPointF representedAnchor_;
    bool isClosingFromView_ = false;
    std::function<void()> onCancel_;
    // What the content was built from, so updates that change nothing keep the popover's own state.
    std::optional<UninstallPanelSession> builtSession_;
    bool builtWithFullDiskAccess_ = false;
};

}  // namespace tilio
