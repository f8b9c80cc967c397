#include "views/components/OrvaneSlider.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/NumberFormat.h"

namespace vistrel::views {

using designkit::Color;

namespace {
constexpr double kRowSpacing = 6;
QFont labelFont() { return designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular); }
QFont valueFont() { return designkit::systemFont(11, QFont::Normal, designkit::FontDesign::monospaced); }
}  // namespace

OrvaneSlider::OrvaneSlider(double value, double lowerBound, double upperBound, const QString& label,
                           bool showValue, const QString& valueFormat, QWidget* parent)
    : QWidget(parent),
      value_(value),
      lower_(lowerBound),
      upper_(upperBound),
      label_(label),
      showValue_(showValue),
      valueFormat_(valueFormat) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    designkit::orvaneFocusRing(this, [this] {
        return designkit::FocusRingShape{trackRect(), trackHeight / 2};
    });
}

void OrvaneSlider::setValue(double value) {
    value_ = value;
    update();
}

QString OrvaneSlider::valueText() const {
    return QString::fromStdString(formatBoundedDouble(valueFormat_.toStdString(), value_));
}

double OrvaneSlider::headerHeight() const {
    return std::max(QFontMetricsF(labelFont()).height(), QFontMetricsF(valueFont()).height());
}

QRectF OrvaneSlider::trackRect() const {
    return QRectF(0, headerHeight() + kRowSpacing, width(), trackHeight);
}

double OrvaneSlider::fraction() const {
    const double span = upper_ - lower_;
    if (!(span != 0) || !std::isfinite(span)) return 0;
    return (value_ - lower_) / span;
}

QRectF OrvaneSlider::thumbRect() const {
    const QRectF track = trackRect();
    // The thumb is drawn clamped to the track so a value outside the range stays visible.
    const double f = std::clamp(fraction(), 0.0, 1.0);
    return QRectF(track.left() + track.width() * f - thumbSize / 2, track.top(), thumbSize, thumbSize);
}

QSize OrvaneSlider::sizeHint() const {
    return {160, static_cast<int>(std::ceil(headerHeight() + kRowSpacing + trackHeight))};
}

void OrvaneSlider::mousePressEvent(QMouseEvent* event) {
    QPainterPath thumb;
    thumb.addEllipse(thumbRect());
    pressOnThumb_ = event->button() == Qt::LeftButton && thumb.contains(event->position());
    dragging_ = false;
    pressPos_ = event->position();
    event->setAccepted(pressOnThumb_);
}

void OrvaneSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressOnThumb_) return;
    const QPointF d = event->position() - pressPos_;
    if (!dragging_ && std::hypot(d.x(), d.y()) < minimumDragDistance) return;
    dragging_ = true;
    const QRectF track = trackRect();
    if (!(track.width() > 0)) return;
    double t = (event->position().x() - track.left()) / track.width();
    if (t < 0) t = 0;
    if (t >= 1) t = 1;
    value_ = lower_ + (upper_ - lower_) * t;
    update();
    emit valueChanged(value_);
}

void OrvaneSlider::mouseReleaseEvent(QMouseEvent*) {
    pressOnThumb_ = false;
    dragging_ = false;
}

double OrvaneSlider::keyStep() const { return keyStep_ > 0 ? keyStep_ : (upper_ - lower_) / 100; }

void OrvaneSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            setValueByUser(value_ - keyStep());
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            setValueByUser(value_ + keyStep());
            break;
        case Qt::Key_PageDown:
            setValueByUser(value_ - 10 * keyStep());
            break;
        case Qt::Key_PageUp:
            setValueByUser(value_ + 10 * keyStep());
            break;
        case Qt::Key_Home:
            setValueByUser(lower_);
            break;
        case Qt::Key_End:
            setValueByUser(upper_);
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void OrvaneSlider::setValueByUser(double value) {
    const double clamped = std::clamp(value, std::min(lower_, upper_), std::max(lower_, upper_));
    if (clamped == value_ || !std::isfinite(clamped)) return;
    value_ = clamped;
    update();
    emit valueChanged(value_);
}

void OrvaneSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double hh = headerHeight();
    p.setFont(labelFont());
    p.setPen(Color::secondary.toQColor());
    p.drawText(QRectF(0, 0, width(), hh), Qt::AlignLeft | Qt::AlignVCenter, label_);
    if (showValue_) {
        p.setFont(valueFont());
        p.drawText(QRectF(0, 0, width(), hh), Qt::AlignRight | Qt::AlignVCenter, valueText());
    }
    const QRectF track = trackRect();
    const QRectF rail(track.left(), track.center().y() - 2, track.width(), 4);
    designkit::fillPath(p, designkit::continuousRoundedRect(rail, 2), Color::primary.withOpacity(0.1));
    const double f = std::clamp(fraction(), 0.0, 1.0);
    if (f > 0) {
        const QRectF fill(rail.left(), rail.top(), rail.width() * f, 4);
        designkit::fillPath(p, designkit::continuousRoundedRect(fill, 2), Color::accentColor);
    }
    QPainterPath thumb;
    thumb.addEllipse(thumbRect());
    designkit::drawShadow(p, thumb, Color::black.withOpacity(0.2), 3, 0, 1);
    designkit::fillPath(p, thumb, Color::white);
}

}  // namespace vistrel::views
