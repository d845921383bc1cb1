#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace tilio {

// The few symbols the uninstall popovers show, drawn as vector shapes.
enum class UninstallSymbol { folder, app, sum, warning, success, hand, chevronUp, chevronDown };

// Draws `symbol` centred in `rect` at about `size` points.
void paintUninstallSymbol(QPainter& painter, UninstallSymbol symbol, const QRectF& rect, double size, const QColor& colour);

}  // namespace tilio
