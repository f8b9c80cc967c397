// Drawing one cursor frame: the mapping from screen points to pixels, the click ripple, the
// sprite with its sway and the shortcut badge. Sizes are pixels of the output video.

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

#include "core/export/cursor/CursorSprite.h"
#include "core/export/cursor/CursorVideoRenderer.h"

namespace vistrel {

namespace {

int64_t q64(double v) { return static_cast<int64_t>(std::llround(v * 64.0)); }

// Whether a coordinate lies beyond either end of one side of the bounds (its ends belong to it).
bool beyondSide(double value, double origin, double length) {
    return value < origin || value > origin + length;
}

QFont badgeFont() {
    QFont font;
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

std::optional<double> CursorVideoRenderer::rippleProgress(double t, bool isClicking) {
    if (isClicking && !wasClicking) activeClickStartTime = t;
    wasClicking = isClicking;
    if (activeClickStartTime) {
        double e = t - *activeClickStartTime;
        if (e >= 0 && e <= clickRippleDuration) return e / clickRippleDuration;
        activeClickStartTime.reset();
    }
    return std::nullopt;
}

QRectF CursorVideoRenderer::drawClickHighlight(QPainter& painter, double x, double y, double progress,
                                               int frameHeight) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(x, frameHeight - y);
    const double r = configuration.clickHighlightRadius;
    const double e = 1 - std::pow(1 - progress, 3);
    const double ring = r * (1 + 1.4 * e);
    QColor stroke = configuration.clickHighlightColor;
    stroke.setAlphaF(static_cast<float>(std::clamp((1 - e) * 0.6, 0.0, 1.0)));
    painter.setPen(QPen(stroke, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ring, ring);
    const double fill = (1 - 3 * progress) * 0.45;
    if (1 - 3 * progress >= 0 && fill > 0) {
        QColor disc = configuration.clickHighlightColor;
        disc.setAlphaF(static_cast<float>(fill));
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(centre, r, r);
    }
    painter.restore();
    // The ring's pen and its antialiased edge reach a little beyond its radius.
    const double reach = std::max(ring, r) + 2.5 / 2 + 2;
    return QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach);
}

std::optional<std::pair<std::string, double>> CursorVideoRenderer::keyboardBadgeState(double t) {
    while (nextKeyboardEventIndex < keyboardEvents.size() &&
           t >= keyboardEvents[nextKeyboardEventIndex].timestamp) {
        activeShortcutCombo = keyboardEvents[nextKeyboardEventIndex].combo;
        activeShortcutStartTime = keyboardEvents[nextKeyboardEventIndex].timestamp;
        ++nextKeyboardEventIndex;
    }
    if (activeShortcutCombo && activeShortcutStartTime) {
        double e = t - *activeShortcutStartTime;
        if (e >= 0 && e <= keyboardBadgeDuration)
            return std::pair{*activeShortcutCombo, e / keyboardBadgeDuration};
        activeShortcutCombo.reset();
        activeShortcutStartTime.reset();
    }
    return std::nullopt;
}

namespace {
double badgeOpacity(double p) {
    if (p < 0.1) return p / 0.1;
    if (p <= 0.75) return 1;
    return (1 - p) * 4;
}
}  // namespace

QRectF CursorVideoRenderer::drawKeyboardBadge(QPainter& painter, const std::string& combo, double x, double y,
                                              double progress, int frameHeight) const {
    const double a = badgeOpacity(progress);
    if (a <= 0) return {};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = badgeFont();
    const QString text = QString::fromStdString(combo);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    // In the track's space the badge's lower edge sits 40 px above the cursor; rows grow downwards.
    const double left = x - (w + 28) / 2;
    const double bottom = frameHeight - (y + 40);
    const QRectF box(left, bottom - (h + 16), w + 28, h + 16);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.75 * a)));
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(a)));
    // The text's line box starts 14 px from the left edge and 8 px above the lower edge.
    painter.drawText(QRectF(left + 14, frameHeight - (y + 48) - h, w + 1, h),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
    return box.adjusted(-2, -2, 2, 2);
}

CursorVideoRenderer::FrameLook CursorVideoRenderer::composeFrame(QPainter& painter, int width, int height,
                                                                 double t, const CursorMetadata::State& state,
                                                                 QRect* drawn) {
    FrameLook look;
    QRectF area;
    look.cursor = true;
    const Rect& b = *configuration.screenBounds;
    const Rect screen = configuration.screenArea.value_or(
        Rect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
    const bool outside = beyondSide(state.position.x, b.origin.x, b.size.width) ||
                         beyondSide(state.position.y, b.origin.y, b.size.height);
    double px = screen.origin.x + (state.position.x - b.origin.x) * (screen.size.width / b.size.width);
    double py = screen.origin.y + (state.position.y - b.origin.y) * (screen.size.height / b.size.height);
    if (!std::isfinite(px)) px = screen.origin.x;
    if (!std::isfinite(py)) py = screen.origin.y;
    px = std::max(std::min(px, screen.origin.x + screen.size.width), screen.origin.x);
    py = std::max(std::min(py, screen.origin.y + screen.size.height), screen.origin.y);
    look.x = q64(px);
    look.y = q64(py);
    look.type = static_cast<int>(state.type);

    if (state.isClicking && !wasClicking) activeClickOutside = outside;
    if (auto ripple = rippleProgress(t, state.isClicking);
        ripple && configuration.showClickHighlight && !activeClickOutside) {
        area |= drawClickHighlight(painter, px, py, *ripple, height);
        look.ripple = q64(*ripple * 1024);
    }

    // A desktop drawn at 2× showed its pointer at twice the size: so is the sprite.
    const double displayScale = configuration.displayScale > 0 && std::isfinite(configuration.displayScale)
                                    ? configuration.displayScale
                                    : 1.0;
    const double spriteScale = configuration.cursorScale * displayScale;
    if (auto sprite = CursorSprite::image(state.type, spriteScale)) {
        const QPointF hot = CursorSprite::hotspot(state.type);
        const double s = spriteScale;
        const QPointF topLeft(px - hot.x() * s, (height - py) - hot.y() * s);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QTransform turn;
        if (std::fabs(state.swayAngle) > 0.001) {
            // Positive angles turn counter-clockwise on the picture; image rows run downwards.
            turn.translate(px, height - py);
            turn.rotate(-state.swayAngle * 180.0 / M_PI);
            turn.translate(-px, -(height - py));
            painter.setTransform(turn, true);
            look.sway = q64(state.swayAngle * 1e4);
        }
        painter.drawImage(topLeft, *sprite);
        painter.restore();
        // Smooth sampling spreads the edge over one more pixel.
        area |= turn.mapRect(QRectF(topLeft, sprite->deviceIndependentSize())).adjusted(-2, -2, 2, 2);
    }

    if (configuration.showKeyboardShortcuts) {
        if (auto badge = keyboardBadgeState(t)) {
            area |= drawKeyboardBadge(painter, badge->first, px, py, badge->second, height);
            look.badge = badge->first;
            look.badgeAlpha = q64(badgeOpacity(badge->second) * 1024);
        }
    }
    if (drawn) *drawn = area.toAlignedRect() & QRect(0, 0, width, height);
    return look;
}

}  // namespace vistrel
