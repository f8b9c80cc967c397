#pragma once

#include <string_view>

#include <QIcon>
#include <QPainterPath>
#include <QRectF>

#include "designkit/Color.h"

class QPainter;

namespace vistrel::designkit {

// A rounded rectangle with continuous ("squircle") corners: the curvature eases into the
// straight edges instead of meeting them at a tangent circle. Radii larger than the rectangle
// allows are reduced, ending in a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);

void fillPath(QPainter& painter, const QPainterPath& path, const Color& color);
// A border of `width` drawn inside the rounded rectangle's edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const Color& color, double width = 1);
// A border of `width` centred on the rounded rectangle's edge.
void strokeOutline(QPainter& painter, const QRectF& rect, double radius, const Color& color,
                   double width = 1);
// A soft drop shadow of the shape: `color` blurred by `radius`, moved by (dx, dy).
void drawShadow(QPainter& painter, const QPainterPath& shape, const Color& color, double radius, double dx,
                double dy);

// The kit's symbols: our own SVG icons under the platform's symbol names ("xmark",
// "film.stack", …), drawn in one colour.
bool hasSymbol(std::string_view name);
// Draws the symbol scaled to fit `rect`, centred, tinted with `color`; nothing when unknown.
void paintSymbol(QPainter& painter, std::string_view name, const QRectF& rect, const Color& color);
// The symbol as an icon: every pixmap asked of it is drawn from the SVG at its own size and
// scale (sharp at 2× and every other scale), tinted with `color` (dimmed while disabled).
QIcon symbolIcon(std::string_view name, const Color& color);

}  // namespace vistrel::designkit
