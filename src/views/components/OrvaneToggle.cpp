#include "views/components/OrvaneToggle.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::views {

using designkit::Color;

Color OrvaneToggleStyle::trackColor(bool isOn) {
    return isOn ? Color::accentColor : Color::primary.withOpacity(0.1);
}

namespace {
QFont labelFont() { return designkit::orvaneFont(14, designkit::OrvaneFontWeight::regular); }
}  // namespace

OrvaneToggle::OrvaneToggle(const QString& label, bool isOn, QWidget* parent)
    : QWidget(parent), label_(label), isOn_(isOn), position_(isOn ? 1 : 0) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(label);
    designkit::orvaneFocusRing(this, [this] {
        return designkit::FocusRingShape{switchRect(), OrvaneToggleStyle::trackRadius};
    });
}

void OrvaneToggle::setOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    animateTo(on);
}

QRectF OrvaneToggle::switchRect() const {
    return QRectF(width() - OrvaneToggleStyle::trackWidth, (height() - OrvaneToggleStyle::trackHeight) / 2,
                  OrvaneToggleStyle::trackWidth, OrvaneToggleStyle::trackHeight);
}

QSize OrvaneToggle::sizeHint() const {
    QFontMetricsF fm(labelFont());
    const double w = fm.horizontalAdvance(label_) + 16 + OrvaneToggleStyle::trackWidth;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(OrvaneToggleStyle::trackHeight) + 2};
}

void OrvaneToggle::animateTo(bool on) {
    const double target = on ? 1 : 0;
    if (!isVisible()) {
        position_ = target;
        update();
        return;
    }
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(OrvaneToggleStyle::animationMs);
        // A spring with damping 0.7 overshoots a little before it settles.
        QEasingCurve spring(QEasingCurve::OutBack);
        spring.setOvershoot(0.9);
        animation_->setEasingCurve(spring);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            position_ = v.toDouble();
            update();
        });
    }
    animation_->stop();
    animation_->setStartValue(position_);
    animation_->setEndValue(target);
    animation_->start();
}

void OrvaneToggle::mousePressEvent(QMouseEvent* event) {
    pressedOnSwitch_ = event->button() == Qt::LeftButton && switchRect().contains(event->position());
    event->setAccepted(pressedOnSwitch_);
}

void OrvaneToggle::mouseReleaseEvent(QMouseEvent* event) {
    const bool onSwitch = switchRect().contains(event->position());
    if (pressedOnSwitch_ && onSwitch && event->button() == Qt::LeftButton) flip();
    pressedOnSwitch_ = false;
}

void OrvaneToggle::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && !event->isAutoRepeat()) {
        flip();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OrvaneToggle::flip() {
    isOn_ = !isOn_;
    animateTo(isOn_);
    emit toggled(isOn_);
}

void OrvaneToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(labelFont());
    p.setPen(Color::primary.toQColor());
    const QRectF sw = switchRect();
    p.drawText(QRectF(0, 0, sw.left() - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);

    const double t = std::clamp(position_, 0.0, 1.0);
    const Color track = OrvaneToggleStyle::trackColor(false).mixed(OrvaneToggleStyle::trackColor(true), t);
    designkit::fillPath(p, designkit::continuousRoundedRect(sw, OrvaneToggleStyle::trackRadius), track);

    const double offset = -OrvaneToggleStyle::knobTravel + 2 * OrvaneToggleStyle::knobTravel * position_;
    QRectF knob(0, 0, OrvaneToggleStyle::knobSize, OrvaneToggleStyle::knobSize);
    knob.moveCenter(sw.center() + QPointF(offset, 0));
    QPainterPath circle;
    circle.addEllipse(knob);
    designkit::drawShadow(p, circle, Color::black.withOpacity(0.15), 2, 0, 1);
    designkit::fillPath(p, circle, Color::white);
}

}  // namespace vistrel::views
