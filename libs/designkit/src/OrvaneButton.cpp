#include "designkit/OrvaneButton.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::designkit {

OrvaneStyledButton::OrvaneStyledButton(const QString& text, std::shared_ptr<const ButtonStyle> style,
                                       QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)) {
    setText(text);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    orvaneFocusRing(this, [this] { return focusRingShape(); });
    connect(this, &QAbstractButton::pressed, this, [this] { animatePress(true); });
    connect(this, &QAbstractButton::released, this, [this] { animatePress(false); });
}

void OrvaneStyledButton::setButtonStyle(std::shared_ptr<const ButtonStyle> style) {
    style_ = std::move(style);
    updateGeometry();
    update();
}

void OrvaneStyledButton::setSymbol(const std::string& symbolName) {
    symbol_ = symbolName;
    updateGeometry();
    update();
}

void OrvaneStyledButton::animatePress(bool pressed) {
    const double target = pressed ? 1.0 : 0.0;
    const int duration = style_ ? style_->look(pressed).animationMs : 0;
    if (animation_) animation_->stop();
    if (duration <= 0) {
        pressAmount_ = target;
        update();
        return;
    }
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            pressAmount_ = v.toDouble();
            update();
        });
    }
    animation_->setDuration(duration);
    animation_->setStartValue(pressAmount_);
    animation_->setEndValue(target);
    animation_->start();
}

ButtonLook OrvaneStyledButton::currentLook() const {
    if (!style_) return {};
    ButtonLook from = style_->look(false);
    if (pressAmount_ <= 0) return from;
    ButtonLook to = style_->look(true);
    if (pressAmount_ >= 1) return to;
    const double t = pressAmount_;
    ButtonLook look = t < 0.5 ? from : to;
    look.foreground = from.foreground.mixed(to.foreground, t);
    look.background = from.background.mixed(to.background, t);
    look.border = from.border.mixed(to.border, t);
    look.scale = from.scale + (to.scale - from.scale) * t;
    look.opacity = from.opacity + (to.opacity - from.opacity) * t;
    return look;
}

namespace {
double symbolHeight(const ButtonLook& look) {
    return look.symbolSize > 0 ? look.symbolSize : look.font.pixelSize() > 0 ? look.font.pixelSize() : 13;
}
}  // namespace

QSize OrvaneStyledButton::sizeHint() const {
    const ButtonLook look = style_ ? style_->look(false) : ButtonLook{};
    if (look.frame) return look.frame->toSize();
    QFontMetricsF fm(look.font);
    double w = 0;
    double h = fm.height();
    if (!symbol_.empty()) {
        w += symbolHeight(look);
        h = std::max(h, symbolHeight(look));
        if (!text().isEmpty()) w += 6;
    }
    if (!text().isEmpty()) w += fm.horizontalAdvance(text());
    w += look.padding.left() + look.padding.right();
    h += look.padding.top() + look.padding.bottom();
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

bool OrvaneStyledButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

QRectF OrvaneStyledButton::shapeBox(const ButtonLook& look) const {
    QRectF box = look.frame ? QRectF(QPointF(0, 0), *look.frame) : QRectF(rect());
    box.moveCenter(QRectF(rect()).center());
    return box;
}

FocusRingShape OrvaneStyledButton::focusRingShape() const {
    const ButtonLook look = style_ ? style_->look(false) : ButtonLook{};
    return {shapeBox(look), look.cornerRadius, look.shape == ButtonLook::Shape::circle};
}

void OrvaneStyledButton::paintEvent(QPaintEvent*) {
    if (!style_) return;
    const ButtonLook look = currentLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(look.opacity * (isEnabled() ? 1.0 : 0.45));

    const QRectF box = shapeBox(look);
    if (look.scale != 1) {
        const QPointF c = box.center();
        p.translate(c);
        p.scale(look.scale, look.scale);
        p.translate(-c);
    }

    QPainterPath shape;
    double radius = look.cornerRadius;
    if (look.shape == ButtonLook::Shape::circle) {
        shape.addEllipse(box);
        radius = std::min(box.width(), box.height()) / 2;
    } else {
        shape = continuousRoundedRect(box, radius);
    }
    fillPath(p, shape, look.background);

    // Label.
    const QRectF inner = look.frame ? box : box.marginsRemoved(look.padding);
    QFontMetricsF fm(look.font);
    const double symbolH = symbol_.empty() ? 0 : symbolHeight(look);
    const double textW = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    const double gap = (!symbol_.empty() && !text().isEmpty()) ? 6 : 0;
    double x = inner.center().x() - (symbolH + gap + textW) / 2;
    if (!symbol_.empty()) {
        paintSymbol(p, symbol_, QRectF(x, inner.center().y() - symbolH / 2, symbolH, symbolH),
                    look.foreground);
        x += symbolH + gap;
    }
    if (!text().isEmpty()) {
        p.setFont(look.font);
        p.setPen(look.foreground.toQColor());
        p.drawText(QRectF(x, inner.top(), textW + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
    }

    if (look.border.opacity > 0) {
        if (look.shape == ButtonLook::Shape::circle) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(look.border.toQColor(), 1));
            p.drawEllipse(look.borderPlacement == ButtonLook::Border::inside
                              ? box.adjusted(0.5, 0.5, -0.5, -0.5)
                              : box);
        } else if (look.borderPlacement == ButtonLook::Border::inside) {
            strokeInside(p, box, radius, look.border);
        } else {
            strokeOutline(p, box, radius, look.border);
        }
    }
}

ButtonLook OrvaneButtonStyle::look(bool pressed) const {
    ButtonLook l;
    l.font = orvaneFont(14, OrvaneFontWeight::medium, OrvaneTextStyle::subheadline);
    l.foreground = Color::primary;
    l.padding = QMarginsF(12, 8, 12, 8);
    l.cornerRadius = 8;
    l.background = isActive ? Color::orvaneAccentBackground : Color::clear;
    l.border = Color::white.withOpacity(pressed ? 0.15 : 0.08);
    l.opacity = pressed ? 0.8 : 1;
    return l;
}

ButtonLook OrvaneIconButtonStyle::look(bool pressed) const {
    ButtonLook l;
    l.font = systemFont(14, QFont::Medium);
    l.foreground = Color::primary;
    l.frame = QSizeF(size, size);
    l.shape = ButtonLook::Shape::circle;
    l.background = pressed ? Color::orvaneSelection : Color::clear;
    l.border = Color::white.withOpacity(0.08);
    l.opacity = pressed ? 0.8 : 1;
    return l;
}

}  // namespace vistrel::designkit
