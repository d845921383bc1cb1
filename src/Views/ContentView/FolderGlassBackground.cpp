#include "Views/ContentView/FolderGlassBackground.hpp"

#include "Platform/ContinuousRoundedRect.hpp"
#include "Platform/Qt/TilePainter.hpp"

namespace tilio {

namespace {
// The thin material: light enough to read the wallpaper through, dark enough to lift the icons.
const QColor materialFill = QColor::fromRgbF(0.93f, 0.95f, 1.0f, 0.20f);
const QColor whiteWash = QColor::fromRgbF(1, 1, 1, 0.045f);
const QColor edge = QColor::fromRgbF(0.75f, 0.96f, 1.0f, 0.58f);
constexpr double edgeWidth = 1.05;
}  // namespace

void FolderGlassBackground::paint(TilePainter& painter, Point centre) const {
    if (size <= 0) return;
    const ContinuousRoundedRect shape({centre.x - size / 2, centre.y - size / 2, size, size}, radius());
    painter.fill(shape, materialFill);
    painter.fill(shape, whiteWash);
    if (showsStroke) painter.stroke(shape, edge, edgeWidth);
}

}  // namespace tilio
