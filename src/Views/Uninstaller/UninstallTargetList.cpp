/*
 * Builds a scroll area whose body stacks one row per target, with dividers between the rows. The
 * area's height is kept equal to the body's height at the current width, capped at the given
 * maximum: sizeHint computes that height and resizeEvent pins it. Each viewport resize queues
 * fitBodyToViewport, which lays the rows out again at the viewport's final width; the fitPending_
 * flag keeps at most one such call queued.
 */
#include "Views/Uninstaller/UninstallTargetList.hpp"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Views/Uninstaller/UninstallPopoverStyle.hpp"
#include "Views/Uninstaller/UninstallTargetRow.hpp"

namespace tilio {

namespace {

using S = UninstallPopoverStyle;

class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The line starts 40 pixels in from the left and runs to the right edge.
        painter.fillRect(QRect(40, 0, width() - 40, 1), S::black(0.09));
    }
};

}  // namespace

UninstallTargetList::UninstallTargetList(const std::vector<UninstallDisplayTarget>& targets, bool showsPermissionBadges,
                                         double maximumHeight, QWidget* parent)
    : QScrollArea(parent), maximumHeight_(maximumHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // A divider is skipped after any target whose id equals the last one's. So n distinct ids give
    // n − 1 dividers, and a duplicate of the last id gets none. An empty list never calls back().
    const std::string lastID = targets.empty() ? std::string() : targets.back().id();
    for (const auto& target : targets) {
        auto* row = new UninstallTargetRow(target, showsPermissionBadges);
        rows_.push_back(row);
        stack->addWidget(row);
        if (target.id() != lastID) {
            stack->addWidget(new Divider);
            ++dividers_;
        }
    }
    // The trailing stretch takes the spare height, so the rows stay packed at the top.
    stack->addStretch(1);
    setWidget(body);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize UninstallTargetList::sizeHint() const {
    const int width = viewport()->width() > 0 ? viewport()->width() : 384;
    // Until the viewport has a width, 384 is used. For example, wrapped content 520 high with a
    // maximum of 300 gives a hint of 300, and the vertical bar scrolls the rest.
    const int content = widget()->layout()->hasHeightForWidth() ? widget()->layout()->heightForWidth(width)
                                                                : widget()->sizeHint().height();
    return {width, std::min(content, static_cast<int>(maximumHeight_))};
}

void UninstallTargetList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    const int height = sizeHint().height();
    // setFixedHeight resizes the area and so brings another resizeEvent. The comparison ends that
    // round once the heights agree.
    if (height != this->height()) {
        setFixedHeight(height);
    }
}

// The scroll bar comes and goes after the rows were laid out, and the body's
// layout does not always hear of the narrower viewport: once the scroll area
// has settled, the rows are laid out again at the width the bar leaves.
bool UninstallTargetList::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize && !fitPending_) {
        fitPending_ = true;
        QMetaObject::invokeMethod(this, &UninstallTargetList::fitBodyToViewport, Qt::QueuedConnection);
    }
    return handled;
}

void UninstallTargetList::fitBodyToViewport() {
    fitPending_ = false;
    QWidget* body = widget();
    if (!body || !body->layout()) return;
    // The body follows the viewport's width but never drops under its own minimum hint width; its
    // height is kept.
    const QSize size(std::max(viewport()->width(), body->minimumSizeHint().width()), body->height());
    if (body->size() != size) body->resize(size);
    // Setting the layout geometry directly re-lays out the rows even when the resize alone did not
    // reach the layout.
    if (body->layout()->geometry() != body->rect()) body->layout()->setGeometry(body->rect());
}

void UninstallTargetList::paintEvent(QPaintEvent* event) {
    // The panel is painted on the viewport before the base class paints, so it sits behind the
    // rows. This painter is ended first so that two painters are never open on the viewport
    // together.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(S::black(0.035));
    painter.drawRoundedRect(QRectF(viewport()->rect()), 10, 10);
    painter.end();
    QScrollArea::paintEvent(event);
}

}  // namespace tilio
