/*
 * Decides which screen edge the Dock sits on, either from an orientation name or from the screen
 * edges that the available area leaves out. It also tests whether a point lies in the strip along
 * that edge.
 */
#include "Views/ContentView/Core/DockEdge.hpp"

#include <algorithm>

namespace tilio {

std::optional<DockEdge> DockEdgeRules::fromOrientation(std::string_view orientation) {
    if (orientation == "left") return DockEdge::left;
    if (orientation == "right") return DockEdge::right;
    if (orientation == "bottom") return DockEdge::bottom;
    return std::nullopt;
}

std::optional<DockEdge> DockEdgeRules::fromInsets(const Rect& screen, const Rect& available) {
    // Insets are clamped at zero, and the top edge is never measured.
    const double left = std::max(0.0, available.minX() - screen.minX());
    const double right = std::max(0.0, screen.maxX() - available.maxX());
    const double bottom = std::max(0.0, screen.maxY() - available.maxY());
    if (std::max({left, right, bottom}) < minimumDockInset) return std::nullopt;
    // Bottom must beat both sides outright. Insets of 0 left, 0 right and 70 bottom give bottom,
    // but 70 left and 70 bottom give left.
    if (bottom > left && bottom > right) return DockEdge::bottom;
    if (right > left) return DockEdge::right;
    return DockEdge::left;
}

std::optional<DockEdge> DockEdgeRules::fromDesktop(const Rect& screen, const DockDesktopState& desktop) {
    if (!desktop.dockWindowShown || desktop.panelCoversDocks) return std::nullopt;
    if (desktop.strutArea)
        if (auto edge = fromInsets(screen, *desktop.strutArea)) return edge;
    return fromInsets(screen, desktop.availableArea);
}

bool DockEdgeRules::isInZone(Point p, const Rect& screen, std::optional<DockEdge> edge) {
    if (!edge) return false;
    switch (*edge) {
    case DockEdge::left: return p.x <= screen.minX() + dockPadding;
    case DockEdge::right: return p.x >= screen.maxX() - dockPadding;
    case DockEdge::bottom: return p.y >= screen.maxY() - dockPadding;
    }
    return false;
}

}  // namespace tilio
