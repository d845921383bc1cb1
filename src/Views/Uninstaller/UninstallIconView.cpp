/*
 * Shows an application's icon in a fixed square, rasterized through a replaceable icon source that
 * by default asks the shared icon cache at the primary screen's pixel ratio. The icon is fetched
 * once in the constructor and only painted afterwards, so replacing the source affects only views
 * made later.
 */
#include "Views/Uninstaller/UninstallIconView.hpp"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "Platform/Files/Url.hpp"
#include "Platform/Qt/QtImage.hpp"
#include "Stores/IconCache.hpp"

namespace tilio {

namespace {

// A function-local static, so the default source exists on first use; setIconSource replaces it
// for every later lookup.
UninstallIconView::IconSource& source() {
    static UninstallIconView::IconSource current = [](const std::string& path, double points, double scale) {
        return IconCache::shared().rasterizedIcon(path, points, scale);
    };
    return current;
}

}  // namespace

UninstallIconView::UninstallIconView(const LaunchItem& item, double pointSize, bool shadow, QWidget* parent)
    : QWidget(parent), icon_(icon(item, pointSize)), pointSize_(pointSize) {
    setFixedSize(static_cast<int>(pointSize), static_cast<int>(pointSize));
    if (shadow) {
        auto* effect = new QGraphicsDropShadowEffect(this);
        // Alpha 31 of 255 is about 0.12 black.
        effect->setColor(QColor(0, 0, 0, 31));
        effect->setBlurRadius(16);
        effect->setOffset(0, 4);
        setGraphicsEffect(effect);
    }
}

void UninstallIconView::setIconSource(IconSource s) { source() = std::move(s); }

double UninstallIconView::mainScreenScale() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
    return 2;
}

// Returns an empty image when the source was cleared. A non-empty sourcePath wins; otherwise the
// file path of item.url is used, and if the url has none, the empty sourcePath is what gets
// passed.
Image UninstallIconView::icon(const LaunchItem& item, double pointSize) {
    if (!source()) return {};
    const std::string path = Url::filePath(item.url).value_or(item.sourcePath).string();
    return source()(item.sourcePath.empty() ? path : item.sourcePath, pointSize, mainScreenScale());
}

void UninstallIconView::paintEvent(QPaintEvent*) {
    // A null icon paints nothing and leaves the square transparent.
    if (icon_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage image = QtImage::wrap(icon_);
    // The raster, e.g. 88 pixels made for 44 points at scale 2, is fitted into the 44-point
    // square.
    const QRectF frame(0, 0, pointSize_, pointSize_);
    painter.drawImage(frame, image);
}

}  // namespace tilio
