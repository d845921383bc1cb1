#pragma once

#include <optional>

#include "Platform/Geometry.hpp"

namespace tilio {

class TilePainter;

// The rounded glass square behind a folder's mini icons, behind an
// application tile about to become a folder, and under the grid's selection
// and drop-target marks. Without backdrop filters the material is a
// translucent fill with a faint white wash and a thin cool edge.
struct FolderGlassBackground {
    double size = 0;
    std::optional<double> cornerRadius;  // none: 0.3 × size
    bool showsStroke = true;

    double radius() const { return cornerRadius ? *cornerRadius : 0.3 * size; }
    // Paints the square centred on `centre`.
    void paint(TilePainter& painter, Point centre) const;
};

}  // namespace tilio
