#include "views/recorder/RecorderControls.h"

#include <algorithm>
#include <cmath>

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::views {

using designkit::Color;

namespace {

// A symbol drawn at a point size: SF-style symbols are about as tall as the font's cap height
// plus a little; our SVGs fill their box, so the box is 1.05 × the point size.
QRectF symbolBox(const QPointF& center, double pointSize) {
    const double side = pointSize * 1.05;
    return QRectF(center.x() - side / 2, center.y() - side / 2, side, side);
}

QVariantAnimation* easeOutAnimation(QObject* parent, int ms, std::function<void(double)> apply) {
    auto* animation = new QVariantAnimation(parent);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
                     [apply = std::move(apply)](const QVariant& value) { apply(value.toDouble()); });
    return animation;
}

void animateTo(QVariantAnimation* animation, double from, double to) {
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

}  // namespace

// MARK: - Tap area

TapArea::TapArea(std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {}

bool TapArea::hitTest(const QPointF& point) const { return QRectF(rect()).contains(point); }

void TapArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hitTest(event->position())) return event->ignore();
    pressed_ = true;
    update();
    event->accept();
}

void TapArea::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && hitTest(event->position()) && action_) action_();
}

// MARK: - Level meter

AudioLevelMeter::AudioLevelMeter(QWidget* parent) : QWidget(parent), repaintTimer_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clock_.start();
    repaintTimer_->setSingleShot(true);
    connect(repaintTimer_, &QTimer::timeout, this, &AudioLevelMeter::repaintWhenDue);
}

double AudioLevelMeter::fractionAt(qint64 ms) const {
    const double t = std::clamp(static_cast<double>(ms - startMs_) / kMoveMs, 0.0, 1.0);
    const double eased = 1 - std::pow(1 - t, 3);  // cubic ease-out
    return from_ + (to_ - from_) * eased;
}

long AudioLevelMeter::drawnEnd(double fraction) const {
    return std::lround(fraction * width() * devicePixelRatioF());
}

bool AudioLevelMeter::moving() const { return repaintTimer_->isActive(); }

void AudioLevelMeter::repaintWhenDue() {
    const qint64 now = clock_.elapsed();
    const bool moves = now < startMs_ + kMoveMs;
    if (drawnEnd(fractionAt(now)) != drawnEnd(drawn_)) {
        const qint64 since = sinceRepaint_.isValid() ? sinceRepaint_.elapsed() : kRepaintIntervalMs;
        if (since < kRepaintIntervalMs - kEarlyMs) {
            repaintTimer_->start(static_cast<int>(kRepaintIntervalMs - since));
            return;
        }
        sinceRepaint_.start();
        drawn_ = fractionAt(now);  // what the coming paint draws, unless a later one comes first
        update();
    }
    if (moves) {
        // The move's next picture; a new level that comes first paints it instead (and the
        // timer waits longer than levels apart, so the two rarely wake the process apart).
        repaintTimer_->start(kRepaintIntervalMs + kEarlyMs);
    } else {
        repaintTimer_->stop();
    }
}

void AudioLevelMeter::setLevel(float level) {
    level_ = level;
    const double target = levelMeterFraction(level);
    if (target == to_) return;
    const qint64 now = clock_.elapsed();
    from_ = fractionAt(now);
    to_ = target;
    startMs_ = now;
    repaintWhenDue();
}

void AudioLevelMeter::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void AudioLevelMeter::paintEvent(QPaintEvent*) {
    drawn_ = fractionAt(clock_.elapsed());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF track(rect());
    designkit::fillPath(painter, designkit::continuousRoundedRect(track, 1), Color::white.withOpacity(0.12));
    const double width = std::max(0.0, drawn_ * track.width());
    if (width > 0)
        designkit::fillPath(painter, designkit::continuousRoundedRect(QRectF(0, 0, width, track.height()), 1),
                            Color::orvaneAccent);
}

// MARK: - Chip control

RecorderControl::RecorderControl(std::function<void()> action, QWidget* parent)
    : TapArea(std::move(action), parent) {
    setAttribute(Qt::WA_Hover);
    hoverAnimation_ = easeOutAnimation(this, hoverAnimationMs, [this](double value) {
        chipOpacity_ = value;
        update();
    });
    meter_ = new AudioLevelMeter(this);
    meter_->hide();
    setFixedSize(sizeHint());
}

QSize RecorderControl::sizeHint() const {
    return QSize(static_cast<int>(std::lround(look_.width)), static_cast<int>(height));
}

void RecorderControl::setLook(const RecorderControlLook& look) {
    // The level is the meter's to show: a new level alone repaints only the meter.
    RecorderControlLook before = look_;
    before.level = look.level;
    const bool sameAppearance = before == look;
    look_ = look;
    if (sameAppearance) {  // many times a second while a microphone is heard
        meter_->setLevel(look.levelMeter ? look.level : 0);
        return;
    }
    setFixedSize(sizeHint());
    setAccessibleName(look.accessibleName);
    meter_->setVisible(look.levelMeter);
    meter_->setLevel(look.levelMeter ? look.level : 0);
    meter_->setOpacity(look.meterOpacity);
    layoutMeter();
    if (!look.chipWhileHovered) chipOpacity_ = 0;
    update();
}

void RecorderControl::layoutMeter() {
    // The stack of icon row, caption (12) and the 2-point row, centred in the 36-point height.
    const double rows = look_.iconRowHeight + (look_.caption ? 12.0 : 0.0) + (look_.levelRow ? 2.0 : 0.0);
    const double top = (height - rows) / 2;
    const double y = top + look_.iconRowHeight + (look_.caption ? 12.0 : 0.0);
    meter_->setGeometry(QRect(4, static_cast<int>(std::lround(y)), std::max(0, width() - 8), 2));
}

void RecorderControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    if (chipOpacity_ > 0 && look_.chipWhileHovered)
        designkit::fillPath(painter, designkit::continuousRoundedRect(area, cornerRadius),
                            Color::orvaneChipFill.withOpacity(chipOpacity_));

    const double rows = look_.iconRowHeight + (look_.caption ? 12.0 : 0.0) + (look_.levelRow ? 2.0 : 0.0);
    const double top = (height - rows) / 2;
    const double iconCenterY = top + look_.iconRowHeight / 2;
    // The level meter repaints many times a second while the microphone listens: where only
    // its row is to be painted, the symbol and the caption above it are not drawn again.
    const QRectF symbolAndCaption(0, 0, area.width(), top + look_.iconRowHeight + (look_.caption ? 12.0 : 0.0));
    if (!event->region().intersects(symbolAndCaption.toAlignedRect())) return;
    if (look_.recordDot) {
        const double d = look_.symbolSize;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::systemRed.toQColor());
        painter.drawEllipse(QRectF(area.center().x() - d / 2, iconCenterY - d / 2, d, d));
    } else {
        const double symbolSide = look_.symbolSize * 1.05;
        const double chevronSide = 7;
        const double rowWidth = symbolSide + (look_.chevron ? 2 + chevronSide : 0);
        const double left = area.center().x() - rowWidth / 2;
        designkit::paintSymbol(painter, look_.symbol.toStdString(),
                               symbolBox(QPointF(left + symbolSide / 2, iconCenterY), look_.symbolSize),
                               look_.foreground);
        if (look_.chevron)
            designkit::paintSymbol(
                painter, "chevron.down",
                QRectF(left + symbolSide + 2, iconCenterY - chevronSide / 2, chevronSide, chevronSide),
                look_.foreground.withOpacity(0.5));
    }
    if (look_.caption) {
        painter.setFont(designkit::systemFont(9, QFont::Medium));
        painter.setPen(look_.foreground.toQColor());
        const QRectF captionRect(2, top + look_.iconRowHeight, area.width() - 4, 12);
        const QString text = painter.fontMetrics().elidedText(*look_.caption, Qt::ElideRight,
                                                              static_cast<int>(captionRect.width()));
        painter.drawText(captionRect, Qt::AlignCenter, text);
    }
}

void RecorderControl::enterEvent(QEnterEvent*) {
    isHovered_ = true;
    if (look_.chipWhileHovered) animateTo(hoverAnimation_, chipOpacity_, 1);
    emit hoveredChanged(true);
}

void RecorderControl::leaveEvent(QEvent*) {
    isHovered_ = false;
    animateTo(hoverAnimation_, chipOpacity_, 0);
    emit hoveredChanged(false);
}

// MARK: - Looks

RecorderControlLook sourceButtonLook(CaptureSource source, bool isSelected, bool compactMode) {
    RecorderControlLook look;
    switch (source) {
        case CaptureSource::display:
            look.symbol = QStringLiteral("display");
            break;
        case CaptureSource::window:
            look.symbol = QStringLiteral("macwindow");
            break;
        case CaptureSource::area:
            look.symbol = QStringLiteral("crop");
            break;
    }
    look.symbolSize = compactMode ? 18 : 15;
    look.iconRowHeight = compactMode ? 24 : 18;
    if (!compactMode) look.caption = rawValue(source);
    look.foreground = isSelected ? Color::orvaneAccent : Color::white.withOpacity(0.5);
    look.width = compactMode ? 44 : 58;
    look.accessibleName = rawValue(source);
    return look;
}

QString mediaIndicatorCaption(const MediaIndicatorState& state) {
    if (state.isActive && state.deviceName) return *state.deviceName;
    return state.label;
}

RecorderControlLook mediaIndicatorLook(const MediaIndicatorState& state) {
    RecorderControlLook look;
    look.symbol = state.isActive ? state.activeIcon : state.icon;
    look.symbolSize = state.compactMode ? 18 : 15;
    look.iconRowHeight = state.compactMode ? 24 : 18;
    look.chevron = state.showChevron;
    if (!state.compactMode) {
        look.caption = mediaIndicatorCaption(state);
        look.levelRow = true;
        look.levelMeter = state.showLevelMeter;
        look.level = state.isActive ? state.audioLevel : 0;
        look.meterOpacity = state.isActive ? 1 : 0.3;
    }
    look.foreground = state.isActive ? Color::orvaneAccent : Color::white.withOpacity(0.5);
    look.width = mediaIndicatorWidth(state.compactMode, state.showChevron, state.isActive, state.deviceName);
    look.accessibleName = mediaIndicatorCaption(state);
    return look;
}

// MARK: - Close button

RecorderCloseButton::RecorderCloseButton(std::function<void()> action, QWidget* parent)
    : TapArea(std::move(action), parent) {
    setAttribute(Qt::WA_Hover);
    setFixedSize(26, 26);
    setAccessibleName(QStringLiteral("Quit"));
    hoverAnimation_ = easeOutAnimation(this, RecorderControl::hoverAnimationMs, [this](double value) {
        hoverFraction_ = value;
        update();
    });
}

void RecorderCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // From the chip fill (white at 6 %) to white at 12 %, and the cross from 60 % to 90 %, as the
    // hover fades in. At 11 points its thin strokes keep enough of their colour when smoothed to
    // stand out from the fill at 3:1 or more at rest, at every scale.
    const double h = hoverFraction_;
    painter.setBrush(
        Color::white.withOpacity(Color::orvaneChipFill.opacity + (0.12 - Color::orvaneChipFill.opacity) * h)
            .toQColor());
    painter.drawEllipse(QRectF(rect()));
    designkit::paintSymbol(painter, "xmark", symbolBox(QRectF(rect()).center(), 11),
                           Color::white.withOpacity(0.6 + 0.3 * h));
}

void RecorderCloseButton::enterEvent(QEnterEvent*) {
    isHovered_ = true;
    animateTo(hoverAnimation_, hoverFraction_, 1);
}

void RecorderCloseButton::leaveEvent(QEvent*) {
    isHovered_ = false;
    animateTo(hoverAnimation_, hoverFraction_, 0);
}

bool RecorderCloseButton::hitTest(const QPointF& point) const {
    const QPointF offset = point - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= width() / 2.0;
}

// MARK: - Recording bar

RecordingBarButton::RecordingBarButton(std::function<void()> action, QWidget* parent)
    : TapArea(std::move(action), parent) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
}

void RecordingBarButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void RecordingBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    designkit::paintSymbol(painter, symbol_.toStdString(), symbolBox(QRectF(rect()).center(), 14),
                           Color::white.withOpacity(isPressed() ? 0.5 : 0.8));
}

PulseDot::PulseDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(10, 10);
    pulse_ = new QVariantAnimation(this);
    pulse_->setDuration(800);
    pulse_->setStartValue(0.4);
    pulse_->setEndValue(1.0);
    pulse_->setEasingCurve(QEasingCurve::InOutQuad);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
    // Back and forth: the direction turns at the end of every run.
    connect(pulse_, &QVariantAnimation::currentLoopChanged, this, [this] {
        pulse_->setDirection(pulse_->direction() == QAbstractAnimation::Forward
                                 ? QAbstractAnimation::Backward
                                 : QAbstractAnimation::Forward);
    });
}

bool PulseDot::isPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

void PulseDot::showEvent(QShowEvent*) { pulse_->start(); }

void PulseDot::hideEvent(QHideEvent*) {
    pulse_->stop();
    opacity_ = 0.4;
}

void PulseDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::systemRed.withOpacity(opacity_).toQColor());
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace vistrel::views
