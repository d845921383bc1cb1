/*
 * Inline overloads named toQt and fromQt, so conversion happens at the boundary with one call.
 * Points, sizes and rectangles convert both ways, while transforms and colours convert only toward
 * Qt.
 */
#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include "Platform/AffineTransform.hpp"
#include "Platform/Color.hpp"
#include "Platform/Geometry.hpp"

namespace tilio::qt {

// Conversions between the core's plain geometry and Qt's.
inline QPointF toQt(Point p) { return {p.x, p.y}; }
inline QSizeF toQt(Size s) { return {s.width, s.height}; }
// The Qt rectangle starts at the core rectangle's minimum corner.
inline QRectF toQt(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }
// The fields fill QTransform's m11, m12, m21, m22, dx and dy in that order.
inline QTransform toQt(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
// Channels are narrowed from double to float.
inline QColor toQt(const Color& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

inline Point fromQt(const QPointF& p) { return {p.x(), p.y()}; }
inline Point fromQt(const QPoint& p) { return {double(p.x()), double(p.y())}; }
inline Size fromQt(const QSizeF& s) { return {s.width(), s.height()}; }
inline Rect fromQt(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
// Integer rectangles convert exactly to doubles.
inline Rect fromQt(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

}  // namespace tilio::qt
