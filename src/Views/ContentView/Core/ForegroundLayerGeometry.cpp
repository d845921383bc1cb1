/*
 * Places the launch panel's header parts and page dots for a panel size. The header line and the
 * dot line anchor everything: the search capsule and settings button are centred together on the
 * header line, and the dot row is centred on the dot line. pageDotAt maps a point back to a dot
 * index. FolderBackdropEffect turns the folder morph's progress into the fading, blurring and
 * shrinking of the panel behind an open folder.
 */
#include "Views/ContentView/Core/ForegroundLayerGeometry.hpp"

#include <algorithm>

namespace tilio {

double ForegroundLayerGeometry::headerCenterY() const { return std::max(panel.height * 0.08, 100.0); }

double ForegroundLayerGeometry::horizontalMargin() const {
    return std::max(88.0, std::min(0.08 * panel.width, 150.0));
}

Rect ForegroundLayerGeometry::searchCapsuleFrame() const {
    // The capsule narrows on panels too small for 280 plus the button and gap, and never goes
    // below 0.
    const double width = std::min(searchCapsuleMaxWidth, std::max(panel.width - settingsButtonSize - headerSpacing, 0.0));
    const double total = width + headerSpacing + settingsButtonSize;
    // For example, a 1440-wide panel gives total 280 + 12 + 44 = 336, so x = 720 − 168 = 552.
    const double x = panel.width * 0.5 - total * 0.5;
    return {x, headerCenterY() - searchCapsuleHeight * 0.5, width, searchCapsuleHeight};
}

Rect ForegroundLayerGeometry::settingsButtonFrame() const {
    const Rect capsule = searchCapsuleFrame();
    return {capsule.maxX() + headerSpacing, headerCenterY() - settingsButtonSize * 0.5, settingsButtonSize,
            settingsButtonSize};
}

Rect ForegroundLayerGeometry::pageDotsFrame(int count) const {
    count = std::max(count, 1);
    const double dotsWidth = count * pageDotSize + (count - 1) * pageDotSpacing;
    const double width = dotsWidth + 2 * pageDotsInsetX;
    const double height = pageDotSize + 2 * pageDotsInsetY;
    return {panel.width * 0.5 - width * 0.5, pageDotsCenterY() - height * 0.5, width, height};
}

Rect ForegroundLayerGeometry::pageDotFrame(int index, int count) const {
    const Rect row = pageDotsFrame(count);
    return {row.minX() + pageDotsInsetX + index * (pageDotSize + pageDotSpacing), row.minY() + pageDotsInsetY,
            pageDotSize, pageDotSize};
}

std::optional<int> ForegroundLayerGeometry::pageDotAt(Point point, int count) const {
    count = std::max(count, 1);
    const Rect row = pageDotsFrame(count);
    if (!row.contains(point)) return std::nullopt;
    // Each dot takes the half-gaps beside it, so the whole row is tappable.
    const double pitch = pageDotSize + pageDotSpacing;
    // Shifting by half a gap starts each dot's hit band half a gap before it, with pitch 15. For
    // example, a point 12 past the first dot's left edge gives (12 + 4) / 15 → dot 1, and 10 past
    // gives 14 / 15 → dot 0. The clamp gives the row's side insets to the end dots.
    const double x = point.x - (row.minX() + pageDotsInsetX) + pageDotSpacing * 0.5;
    return std::clamp(static_cast<int>(x / pitch), 0, count - 1);
}

FolderBackdropEffect FolderBackdropEffect::at(bool effectsOn, double p) {
    if (!effectsOn) return {};
    // Opacity changes only from p 0.55 on, while blur and scale start at 0.45. For example, p 1
    // gives opacity 0, blur 5 and scale 0.92.
    const double c = std::clamp((p - 0.55) / 0.45, 0.0, 1.0);
    const double g = std::clamp((p - 0.45) / 0.55, 0.0, 1.0);
    return {1 - c, 5 * g, 1 + (0.92 - 1) * g};
}

}  // namespace tilio
