#include "core/export/cursor/CursorSprite.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>
#include <mutex>

namespace vistrel::CursorSprite {

namespace {

constexpr double kBase = 32;  // unscaled image size

QPainterPath arrowPath(double x, double y, double s = 1) {
    QPainterPath path;
    const QPointF points[] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {10, 18.8}, {7, 12}, {12.5, 12}};
    path.moveTo(x + points[0].x() * s, y + points[0].y() * s);
    for (const auto& p : points) path.lineTo(x + p.x() * s, y + p.y() * s);
    path.closeSubpath();
    return path;
}

QPainterPath doubleArrow(bool horizontal) {
    QPainterPath path;
    // Drawn horizontal around the centre, rotated for the vertical one.
    const QPointF points[] = {{4, 16},  {10, 10}, {10, 14}, {22, 14}, {22, 10},
                              {28, 16}, {22, 22}, {22, 18}, {10, 18}, {10, 22}};
    path.moveTo(points[0]);
    for (const auto& p : points) path.lineTo(p);
    path.closeSubpath();
    if (horizontal) return path;
    QTransform turn;
    turn.translate(16, 16).rotate(90).translate(-16, -16);
    return turn.map(path);
}

void drawShape(QPainter& p, const QPainterPath& path, double rim = 1.5) {
    p.setPen(QPen(Qt::white, rim * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.fillPath(path, Qt::black);
}

void draw(QPainter& p, CursorType type) {
    switch (type) {
        case CursorType::arrow:
        case CursorType::resizeDiagonal:
            drawShape(p, arrowPath(5, 3));
            break;
        case CursorType::contextMenu: {
            drawShape(p, arrowPath(5, 3));
            QPainterPath menu;
            menu.addRoundedRect(QRectF(17, 17, 12, 11), 1.5, 1.5);
            drawShape(p, menu);
            p.setPen(QPen(Qt::white, 1.2));
            for (double y : {20.0, 22.5, 25.0}) p.drawLine(QPointF(19, y), QPointF(27, y));
            break;
        }
        case CursorType::iBeam: {
            QPainterPath beam;
            beam.addRect(QRectF(15, 7, 2, 18));
            beam.addRect(QRectF(11, 6, 10, 2));
            beam.addRect(QRectF(11, 24, 10, 2));
            drawShape(p, beam.simplified(), 1.0);
            break;
        }
        case CursorType::hand: {
            QPainterPath hand;
            hand.addRoundedRect(QRectF(11, 3, 4.5, 15), 2.2, 2.2);  // pointing finger
            hand.addRoundedRect(QRectF(15, 10, 4, 9), 2, 2);
            hand.addRoundedRect(QRectF(19, 11, 4, 8), 2, 2);
            hand.addRoundedRect(QRectF(23, 12.5, 3.5, 7), 1.7, 1.7);
            hand.addRoundedRect(QRectF(7, 14, 4.5, 6), 2, 2);    // thumb
            hand.addRoundedRect(QRectF(9, 15, 17.5, 13), 5, 5);  // palm
            drawShape(p, hand.simplified());
            break;
        }
        case CursorType::crosshair: {
            QPainterPath cross;
            cross.addRect(QRectF(15.25, 4, 1.5, 24));
            cross.addRect(QRectF(4, 15.25, 24, 1.5));
            drawShape(p, cross.simplified(), 1.0);
            break;
        }
        case CursorType::resizeHorizontal:
            drawShape(p, doubleArrow(true));
            break;
        case CursorType::resizeVertical:
            drawShape(p, doubleArrow(false));
            break;
        case CursorType::notAllowed: {
            QPainterPath ring;
            ring.addEllipse(QPointF(16, 16), 10, 10);
            QPainterPath inner;
            inner.addEllipse(QPointF(16, 16), 7, 7);
            ring = ring.subtracted(inner);
            QPainterPath bar;
            bar.addRect(QRectF(-1.5, -8.5, 3, 17));
            QTransform turn;
            turn.translate(16, 16).rotate(-45);
            drawShape(p, ring.united(turn.map(bar)));
            break;
        }
    }
}

}  // namespace

QPointF hotspot(CursorType type) {
    switch (type) {
        case CursorType::arrow:
        case CursorType::resizeDiagonal:
        case CursorType::contextMenu:
            return {5, 3};
        case CursorType::hand:
            return {13, 3};
        default:
            return {16, 16};
    }
}

std::optional<QImage> image(CursorType type, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    static std::mutex mutex;
    static std::map<std::pair<int, double>, QImage> cache;
    std::lock_guard lock(mutex);
    auto key = std::pair{static_cast<int>(type), scale};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const int size = std::max(1, static_cast<int>(std::ceil(kBase * scale)));
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        draw(painter, type);
    }
    if (cache.size() > 64) cache.clear();
    cache.emplace(key, picture);
    return picture;
}

}  // namespace vistrel::CursorSprite
