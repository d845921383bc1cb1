#pragma once

#include <QScrollArea>
#include <vector>

#include "Views/Uninstaller/Core/UninstallDisplayTarget.hpp"

namespace tilio {

class UninstallTargetRow;

// The scrolling list of what an uninstall removes: one row per target, a
// divider (40 in from the left) after every row but the last, on a faint
// rounded panel. Its height is capped by the popover that shows it.
class UninstallTargetList : public QScrollArea {
    Q_OBJECT
public:
    UninstallTargetList(const std::vector<UninstallDisplayTarget>& targets, bool showsPermissionBadges,
                        double maximumHeight, QWidget* parent = nullptr);

    const std::vector<UninstallTargetRow*>& rows() const { return rows_; }
    int dividerCount() const { return dividers_; }
    QSize sizeHint() const override;

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitBodyToViewport();

    std::vector<UninstallTargetRow*> rows_;
    int dividers_ = 0;
    bool fitPending_ = false;
    double maximumHeight_;
};

}  // namespace tilio
