#include "Platform/Qt/QtDockIcon.hpp"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>

namespace tilio {

namespace {
// Drawn when the picture is missing from the resources: a tile with a 3 × 3 grid.
QPixmap drawnDockIcon(TilioDockIcon style, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
    if (style == TilioDockIcon::standard) {
        painter.setBrush(QColor(0x3d, 0x7b, 0xd9));
        painter.setPen(Qt::NoPen);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), size * 0.05));
    }
    painter.drawRoundedRect(tile, size * 0.2, size * 0.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style == TilioDockIcon::standard ? QColor(Qt::white) : QColor(0x30, 0x30, 0x30));
    const double cell = tile.width() / 4.6, gap = (tile.width() - 3 * cell) / 4;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            painter.drawRoundedRect(QRectF(tile.x() + gap + c * (cell + gap), tile.y() + gap + r * (cell + gap), cell, cell),
                                    cell * 0.25, cell * 0.25);
    return pixmap;
}
}  // namespace

QIcon QtDockIcon::icon(TilioDockIcon style, const std::filesystem::path& resourceDirectory) {
    const auto file = resourceDirectory / "Icons" /
                      (style == TilioDockIcon::minimal ? "AppIconMinimal.svg" : "AppIcon.svg");
    if (QFile::exists(QString::fromStdString(file.string()))) {
        QIcon icon(QString::fromStdString(file.string()));
        if (!icon.pixmap(64, 64).isNull()) return icon;
    }
    QIcon icon;
    for (int size : {16, 32, 64, 128, 256}) icon.addPixmap(drawnDockIcon(style, size));
    return icon;
}

void QtDockIcon::apply(TilioDockIcon style, const std::filesystem::path& resourceDirectory) {
    QApplication::setWindowIcon(icon(style, resourceDirectory));
}

}  // namespace tilio
