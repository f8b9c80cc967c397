#include "views/overlays/OverlayViews.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace vistrel {
namespace {

void makeOverlayWindow(QWidget& window, QSize size) {
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                          Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_TransparentForMouseEvents);
    window.resize(size);
}

}  // namespace

// MARK: - Ripple

RippleOverlayView::RippleOverlayView(RippleOverlayState& state, QSize size) : state_(state) {
    makeOverlayWindow(*this, size);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(kAnimationMilliseconds);
    animation_.setEasingCurve(QEasingCurve::OutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        updateShape();
        update();
    });
    connect(&state_, &RippleOverlayState::activeChanged, this, &RippleOverlayView::stateChanged);
}

double RippleOverlayView::diameter() const { return kStartDiameter + (kEndDiameter - kStartDiameter) * progress_; }

double RippleOverlayView::opacity() const { return 0.6 * (1.0 - progress_); }

void RippleOverlayView::stateChanged() {
    if (!state_.active()) {
        animation_.stop();
        hide();
        return;
    }
    // A new press restarts the ring from its small size.
    animation_.stop();
    progress_ = 0;
    updateShape();
    show();
    raise();
    animation_.start();
    update();
}

void RippleOverlayView::updateShape() {
    if (!state_.active()) return;
    const QPointF centre = state_.active()->position;
    const double outer = diameter() / 2 + kLineWidth + 1;
    const double inner = std::max(0.0, diameter() / 2 - kLineWidth - 1);
    QRegion ring(QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer).toAlignedRect(),
                 QRegion::Ellipse);
    if (inner > 1)
        ring -= QRegion(QRectF(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner).toRect(),
                        QRegion::Ellipse);
    setMask(ring);
}

void RippleOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (!state_.active()) return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor white(255, 255, 255);
    white.setAlphaF(static_cast<float>(opacity()));
    painter.setPen(QPen(white, kLineWidth));
    painter.setBrush(Qt::NoBrush);
    const double r = diameter() / 2;
    painter.drawEllipse(state_.active()->position, r, r);
}

// MARK: - Badge

KeyboardBadgeOverlayView::KeyboardBadgeOverlayView(KeyboardBadgeOverlayState& state, QSize size) : state_(state) {
    makeOverlayWindow(*this, size);
    fade_.setDuration(kFadeMilliseconds);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        if (!state_.activeCombo()) {
            shownText_.clear();
            hide();
        }
    });
    connect(&state_, &KeyboardBadgeOverlayState::activeComboChanged, this, &KeyboardBadgeOverlayView::stateChanged);
}

QFont KeyboardBadgeOverlayView::badgeFont() const {
    QFont font = this->font();
    font.setPixelSize(kFontSize);  // one point is one pixel on X11
    font.setWeight(QFont::DemiBold);
    return font;
}

QRect KeyboardBadgeOverlayView::badgeRect() const {
    if (shownText_.isEmpty()) return {};
    const QFontMetrics metrics(badgeFont());
    const int w = metrics.horizontalAdvance(shownText_) + 2 * kHorizontalPadding;
    const int h = metrics.height() + 2 * kVerticalPadding;
    return QRect((width() - w) / 2, height() - kBottomPadding - h, w, h);
}

void KeyboardBadgeOverlayView::stateChanged() {
    fade_.stop();
    if (state_.activeCombo()) {
        shownText_ = *state_.activeCombo();
        updateShape();
        show();
        raise();
        fade_.setStartValue(opacity_);
        fade_.setEndValue(1.0);
    } else {
        fade_.setStartValue(opacity_);
        fade_.setEndValue(0.0);
    }
    fade_.start();
}

void KeyboardBadgeOverlayView::updateShape() {
    const QRect badge = badgeRect();
    if (badge.isEmpty()) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(badge).adjusted(-1, -1, 1, 1), kCornerRadius + 1, kCornerRadius + 1);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void KeyboardBadgeOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    const QRect badge = badgeRect();
    if (badge.isEmpty()) return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.75 * 255)));
    painter.drawRoundedRect(badge, kCornerRadius, kCornerRadius);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(badge, Qt::AlignCenter, shownText_);
}

}  // namespace vistrel
