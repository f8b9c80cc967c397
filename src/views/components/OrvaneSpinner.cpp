#include "views/components/OrvaneSpinner.h"

#include <cmath>

#include <QPainter>
#include <QVariantAnimation>

#include "designkit/Color.h"

namespace vistrel::views {

OrvaneSpinner::OrvaneSpinner(double size, double lineWidth, QWidget* parent)
    : QWidget(parent), size_(size), lineWidth_(lineWidth), rotation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    rotation_->setStartValue(0.0);
    rotation_->setEndValue(360.0);
    rotation_->setDuration(periodMs);
    rotation_->setLoopCount(-1);
    rotation_->setEasingCurve(QEasingCurve::Linear);
    connect(rotation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
}

QSize OrvaneSpinner::sizeHint() const {
    const int s = static_cast<int>(std::ceil(size_));
    return {s, s};
}

void OrvaneSpinner::showEvent(QShowEvent*) {
    isAnimating_ = true;
    if (rotation_->state() == QAbstractAnimation::Paused) {
        rotation_->resume();
    } else if (rotation_->state() == QAbstractAnimation::Stopped) {
        rotation_->start();
    }
}

void OrvaneSpinner::hideEvent(QHideEvent*) {
    // Nothing to draw while hidden; the turn continues where it was when shown again.
    if (rotation_->state() == QAbstractAnimation::Running) rotation_->pause();
}

void OrvaneSpinner::setColor(const designkit::Color& color) {
    color_ = color;
    update();
}

void OrvaneSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, 0, size_, size_);
    box.moveCenter(QRectF(rect()).center());
    const double inset = lineWidth_ / 2;
    box.adjust(inset, inset, -inset, -inset);
    p.translate(box.center());
    p.rotate(angle_);
    p.translate(-box.center());
    QPen pen(color_.toQColor(), lineWidth_, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // From the 3 o'clock position, clockwise, 70 % of the circle (Qt counts angles anticlockwise).
    p.drawArc(box, 0, static_cast<int>(-arcFraction * 360 * 16));
}

}  // namespace vistrel::views
