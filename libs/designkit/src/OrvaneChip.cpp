#include "designkit/OrvaneChip.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::designkit {

using Kind = OrvaneChipStyle::Kind;

QMarginsF OrvaneChipChrome::padding() const {
    return size == OrvaneChipSize::compact ? QMarginsF(8, 4, 8, 4) : QMarginsF(10, 6, 10, 6);
}

Color OrvaneChipChrome::fill() const {
    switch (style.kind) {
        case Kind::standard:
            return isSelected ? tint.withOpacity(0.2) : Color::orvaneChipFill;
        case Kind::plain:
            return Color::clear;
        case Kind::tabBare:
            return Color::clear;
        case Kind::colored:
            return isSelected ? style.color.withOpacity(0.9) : Color::orvaneChipFill;
    }
    return Color::clear;
}

Color OrvaneChipChrome::border() const {
    switch (style.kind) {
        case Kind::standard:
            return isSelected ? tint.withOpacity(0.5) : Color::clear;
        case Kind::plain:
            return isSelected ? tint.withOpacity(0.5) : Color::orvaneAccentStrokeFaint;
        case Kind::tabBare:
            return Color::clear;
        case Kind::colored:
            return isSelected ? Color::clear : style.color.withOpacity(0.3);
    }
    return Color::clear;
}

void OrvaneChipChrome::paint(QPainter& painter, const QRectF& rect) const {
    fillPath(painter, continuousRoundedRect(rect, cornerRadius), fill());
    strokeInside(painter, rect, cornerRadius, border());
}

namespace {
constexpr double kSpacing = 4;
constexpr double kSymbolSize = 12;
}  // namespace

OrvaneChip::OrvaneChip(const QString& label, std::optional<std::string> icon, bool isSelected,
                       const Color& tint, OrvaneChipStyle style, OrvaneChipSize size, bool isDisabled,
                       QWidget* trailing, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      icon_(std::move(icon)),
      isSelected_(isSelected),
      tint_(tint),
      style_(style),
      size_(size),
      trailing_(trailing) {
    setText(label);
    setEnabled(!isDisabled);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    orvaneFocusRing(this, [this] { return FocusRingShape{QRectF(rect()), OrvaneChipChrome::cornerRadius}; });
    if (trailing_) {
        trailing_->setParent(this);
        trailing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

void OrvaneChip::setSelected(bool selected) {
    isSelected_ = selected;
    updateGeometry();
    update();
}

Color OrvaneChip::foreground() const {
    if (!isEnabled()) return Color::orvaneTextTertiary;
    switch (style_.kind) {
        case Kind::standard:
        case Kind::plain:
            return isSelected_ ? tint_ : Color::orvaneTextSecondary;
        case Kind::tabBare:
            return isSelected_ ? Color::white : Color::orvaneTextSecondary;
        case Kind::colored:
            return isSelected_ ? Color::white : style_.color;
    }
    return Color::primary;
}

QFont OrvaneChip::labelFont() const {
    return orvaneFont(14, isSelected_ ? OrvaneFontWeight::demiBold : OrvaneFontWeight::medium,
                      OrvaneTextStyle::footnote);
}

double OrvaneChip::contentWidth() const {
    double w = QFontMetricsF(labelFont()).horizontalAdvance(text());
    if (icon_) w += kSymbolSize + kSpacing;
    if (trailing_) w += kSpacing + trailing_->sizeHint().width();
    return w;
}

QSize OrvaneChip::sizeHint() const {
    const auto pad = chrome().padding();
    double h = QFontMetricsF(labelFont()).height();
    if (trailing_) h = std::max<double>(h, trailing_->sizeHint().height());
    return {static_cast<int>(std::ceil(contentWidth() + pad.left() + pad.right())),
            static_cast<int>(std::ceil(h + pad.top() + pad.bottom()))};
}

void OrvaneChip::resizeEvent(QResizeEvent*) {
    if (!trailing_) return;
    const auto pad = chrome().padding();
    const QSize t = trailing_->sizeHint();
    trailing_->setGeometry(static_cast<int>(width() - pad.right() - t.width()), (height() - t.height()) / 2,
                           t.width(), t.height());
}

bool OrvaneChip::hitButton(const QPoint& pos) const {
    return continuousRoundedRect(QRectF(rect()), OrvaneChipChrome::cornerRadius)
        .contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void OrvaneChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto c = chrome();
    c.paint(p, QRectF(rect()));
    const QRectF inner = QRectF(rect()).marginsRemoved(c.padding());
    const Color fg = foreground();
    double x = inner.left();
    if (icon_) {
        paintSymbol(p, *icon_, QRectF(x, inner.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize), fg);
        x += kSymbolSize + kSpacing;
    }
    p.setFont(labelFont());
    p.setPen(fg.toQColor());
    p.drawText(QRectF(x, inner.top(), inner.right() - x, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

}  // namespace vistrel::designkit
