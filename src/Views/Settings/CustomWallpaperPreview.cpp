/*
 * Shows the chosen background image as a rounded thumbnail with hover controls. The constructor
 * lays out the buttons and starts a background decode sized to the thumbnail. When the decode
 * finishes, the image is stored and repainted only if the widget still lives. paintEvent draws the
 * image covering the thumbnail, or a photo symbol while none is loaded, then the hover dimming and
 * an outline.
 */
#include "Views/Settings/CustomWallpaperPreview.hpp"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "Platform/Qt/QtImage.hpp"
#include "Platform/Qt/QtWallpaperDecoder.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/Settings/SettingsSymbol.hpp"

namespace tilio {

namespace {
// Offset 7 down leaves room above for the delete button that overhangs the top edge.
constexpr QRectF thumbnail(0, 7, 96, 54);
}

CustomWallpaperPreview::CustomWallpaperPreview(QString imagePath, Texts texts, std::function<void()> selectAction,
                                               std::function<void()> deleteAction, QWidget* parent)
    : QWidget(parent), select_(new QPushButton(texts.select, this)), delete_(new QPushButton(this)) {
    // 103 x 61 fits the thumbnail (7 + 54 = 61) and the 20-point delete button placed at x = 83
    // (83 + 20 = 103).
    setFixedSize(103, 61);
    setToolTip(texts.help);
    select_->adjustSize();
    // Centers the Select button on the thumbnail, whose center is (48, 34).
    select_->move(int(thumbnail.center().x() - select_->width() / 2.0),
                  int(thumbnail.center().y() - select_->height() / 2.0));
    connect(select_, &QPushButton::clicked, this, [selectAction] {
        if (selectAction) selectAction();
    });
    delete_->setFixedSize(20, 20);
    delete_->setIcon(SettingsSymbol::drawn("trash.fill", Qt::white));
    delete_->setIconSize(QSize(11, 11));
    delete_->move(96 - 13, 0);
    delete_->setAccessibleName(texts.deleteLabel);
    delete_->setToolTip(texts.deleteHelp);
    delete_->setStyleSheet("QPushButton { background: rgba(230, 40, 40, 242); color: white; border: none;"
                           " border-radius: 10px; font-size: 9px; }");
    connect(delete_, &QPushButton::clicked, this, [deleteAction] {
        if (deleteAction) deleteAction();
    });
    // Hides both buttons until the pointer enters.
    setHovered(false);
    // Read off the main thread at the thumbnail's size, the way the panel reads
    // its picture (a large PNG row by row); the placeholder shows until then.
    std::weak_ptr<bool> alive = alive_;
    Scheduler::main().background(
        TaskPriority::userInitiated,
        [path = imagePath.toStdString(), scale = devicePixelRatioF()] {
            const QSize size = QImageReader(QString::fromStdString(path)).size();
            int longest = 0;  // unknown size: read whole
            if (size.isValid()) {
                // The cover factor fills the thumbnail on both axes. For 1920 x 1080: max(96/1920,
                // 54/1080) = 0.05, so on a 2x screen longest = ceil(1920 x 0.05 x 2) = 192.
                const double cover = std::max(thumbnail.width() / size.width(), thumbnail.height() / size.height());
                longest = int(std::ceil(std::max(size.width(), size.height()) * cover * scale));
            }
            // copy() gives the result its own pixel data, independent of the wrapped decoder
            // buffer.
            return QtImage::wrap(QtWallpaperDecoder::decodeFile(path, longest)).copy();
        },
        [this, alive](QImage image) {
            // The destructor resets alive_, so a decode that finishes after the widget is
            // destroyed touches nothing.
            if (alive.expired()) return;
            image_ = std::move(image);
            update();
        });
}

CustomWallpaperPreview::~CustomWallpaperPreview() { alive_.reset(); }

void CustomWallpaperPreview::setHovered(bool hovered) {
    hovered_ = hovered;
    select_->setVisible(hovered);
    delete_->setVisible(hovered);
    update();
}

void CustomWallpaperPreview::enterEvent(QEnterEvent*) { setHovered(true); }
void CustomWallpaperPreview::leaveEvent(QEvent*) { setHovered(false); }

void CustomWallpaperPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(thumbnail, 6, 6);
    p.setClipPath(shape);
    p.fillPath(shape, palette().color(QPalette::Button));
    if (!image_.isNull()) {
        // Expands the image to cover the thumbnail while keeping its aspect ratio, then centers
        // it; the rounded clip trims the overflow.
        const QSizeF fill = QSizeF(image_.size()).scaled(thumbnail.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), fill);
        target.moveCenter(thumbnail.center());
        p.drawImage(target, image_);
    } else {
        constexpr int symbolSide = 22;  // the 18-point symbol with its margin
        const QRect symbol(QPoint(0, 0), QSize(symbolSide, symbolSide));
        SettingsSymbol::drawn("photo", palette().color(QPalette::PlaceholderText))
            .paint(&p, symbol.translated(thumbnail.center().toPoint() - symbol.center()));
    }
    // The translucent black dims the thumbnail under the pointer so the buttons stand out.
    if (hovered_) p.fillPath(shape, QColor(0, 0, 0, 71));
    // Clipping is turned off so the outline stroke is not cut in half along the rounded edge.
    p.setClipping(false);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.12);
    p.setPen(QPen(outline, 1));
    p.drawPath(shape);
}

}  // namespace tilio
