#include "views/components/OrvaneSegmentedControl.h"

#include <algorithm>
#include <cmath>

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

namespace {
constexpr double kOuterPad = 3;
constexpr double kSpacing = 2;
constexpr double kPadX = 14;
constexpr double kPadY = 7;
constexpr double kRowRadius = 10;
QFont segmentFont() { return designkit::orvaneFont(12, designkit::OrvaneFontWeight::medium); }
}  // namespace

OrvaneSegmentedControl::OrvaneSegmentedControl(QVariant selection, std::vector<Option> options,
                                               QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), options_(std::move(options)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (size_t i = 0; i < options_.size(); ++i)
        highlight_.push_back(isSegmentSelected(static_cast<int>(i)) ? 1 : 0);
    designkit::orvaneFocusRing(this, [this] {
        return designkit::FocusRingShape{QRectF(rect()), kRowRadius};
    });
}

bool OrvaneSegmentedControl::isSegmentSelected(int index) const {
    if (index < 0 || index >= static_cast<int>(options_.size())) return false;
    return options_[static_cast<size_t>(index)].value == selection_;
}

void OrvaneSegmentedControl::setSelection(const QVariant& value) {
    selection_ = value;
    animateHighlights();
}

void OrvaneSegmentedControl::animateHighlights() {
    from_ = highlight_;
    if (!isVisible()) {
        for (size_t i = 0; i < options_.size(); ++i)
            highlight_[i] = isSegmentSelected(static_cast<int>(i)) ? 1 : 0;
        update();
        return;
    }
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(150);
        animation_->setEasingCurve(QEasingCurve::InOutQuad);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const double t = v.toDouble();
            for (size_t i = 0; i < options_.size(); ++i) {
                const double target = isSegmentSelected(static_cast<int>(i)) ? 1 : 0;
                highlight_[i] = from_[i] + (target - from_[i]) * t;
            }
            update();
        });
    }
    animation_->stop();
    animation_->start();
}

double OrvaneSegmentedControl::naturalWidth() const {
    QFontMetricsF fm(segmentFont());
    double width = 2 * kOuterPad;
    for (size_t i = 0; i < options_.size(); ++i)
        width += fm.horizontalAdvance(options_[i].label) + 2 * kPadX + (i > 0 ? kSpacing : 0);
    return width;
}

QRectF OrvaneSegmentedControl::segmentRect(int index) const {
    QFontMetricsF fm(segmentFont());
    const double h = fm.height() + 2 * kPadY;
    // A control of another width than its natural one (a fixed-width picker) shares the
    // difference out evenly: the segments reach its right end, and in a narrower control each
    // gives up padding so that none is cut off at the edge.
    const double extra =
        options_.empty() ? 0 : (width() - naturalWidth()) / static_cast<double>(options_.size());
    double x = kOuterPad;
    for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
        const double w = fm.horizontalAdvance(options_[static_cast<size_t>(i)].label) + 2 * kPadX + extra;
        if (i == index) return QRectF(x, kOuterPad, w, h);
        x += w + kSpacing;
    }
    return {};
}

QSize OrvaneSegmentedControl::sizeHint() const {
    QFontMetricsF fm(segmentFont());
    return {static_cast<int>(std::ceil(naturalWidth())),
            static_cast<int>(std::ceil(options_.empty() ? 2 * kOuterPad : fm.height() + 2 * kPadY + 2 * kOuterPad))};
}

void OrvaneSegmentedControl::mousePressEvent(QMouseEvent* event) {
    pressed_ = -1;
    for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
        if (segmentRect(i).contains(event->position())) pressed_ = i;
    }
}

void OrvaneSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int index = pressed_;
    pressed_ = -1;
    if (index < 0 || !segmentRect(index).contains(event->position())) return;
    choose(index);
}

int OrvaneSegmentedControl::neighbourOption(int step) const {
    const int count = static_cast<int>(options_.size());
    int selected = -1;
    for (int i = 0; i < count && selected < 0; ++i)
        if (isSegmentSelected(i)) selected = i;
    const int next = selected < 0 ? (step > 0 ? 0 : count - 1) : selected + step;
    return next >= 0 && next < count ? next : -1;
}

void OrvaneSegmentedControl::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    if (const int index = neighbourOption(step); index >= 0) choose(index);
}

void OrvaneSegmentedControl::choose(int index) {
    const QVariant value = options_[static_cast<size_t>(index)].value;
    setSelection(value);
    emit selectionChanged(value);
}

void OrvaneSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    designkit::fillPath(p, designkit::continuousRoundedRect(all, kRowRadius),
                        Color::primary.withOpacity(0.05));
    p.setFont(segmentFont());
    for (int i = 0; i < static_cast<int>(options_.size()); ++i) {
        const QRectF r = segmentRect(i);
        const double h = highlight_[static_cast<size_t>(i)];
        designkit::fillPath(p, designkit::continuousRoundedRect(r, 6), Color::accentColor.withOpacity(h));
        p.setPen(Color::primary.mixed(Color::white, h).toQColor());
        p.drawText(r, Qt::AlignCenter, options_[static_cast<size_t>(i)].label);
    }
}

}  // namespace vistrel::views
