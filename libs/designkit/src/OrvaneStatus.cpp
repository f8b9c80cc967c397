#include "designkit/OrvaneStatus.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::designkit {

void orvaneSectionHeader(QWidget* widget) {
    widget->setFont(systemFont(13, QFont::Medium));
    setForeground(widget, Color::orvaneTextSecondary);
}

OrvaneSectionHeader::OrvaneSectionHeader(const QString& title, QWidget* parent) : QLabel(title, parent) {
    orvaneSectionHeader(this);
}

OrvaneStatusDot::OrvaneStatusDot(const Color& color, double size, bool glow, QWidget* parent)
    : QWidget(parent), color_(color), size_(size), glow_(glow) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OrvaneStatusDot::setColor(const Color& color) {
    color_ = color;
    update();
}

void OrvaneStatusDot::setGlow(bool glow) {
    glow_ = glow;
    update();
}

QSize OrvaneStatusDot::sizeHint() const {
    // Room for the glow around the dot.
    const int s = static_cast<int>(std::ceil(size_ + 8 * 2));
    return {s, s};
}

void OrvaneStatusDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF dot(0, 0, size_, size_);
    dot.moveCenter(QRectF(rect()).center());
    QPainterPath shape;
    shape.addEllipse(dot);
    if (glow_) drawShadow(p, shape, color_.withOpacity(0.5), 4, 0, 0);
    fillPath(p, shape, color_);
}

OrvanePillBadge::OrvanePillBadge(const QString& text, const Color& tint, OrvanePillBadgeStyle style,
                                 QWidget* parent)
    : QWidget(parent), text_(text), tint_(tint), style_(style) {
    QFont font = systemFont(12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString OrvanePillBadge::displayedText() const { return text_.toUpper(); }
Color OrvanePillBadge::fillColor() const {
    return style_ == OrvanePillBadgeStyle::solid ? tint_ : tint_.withOpacity(0.18);
}
Color OrvanePillBadge::textColor() const {
    return style_ == OrvanePillBadgeStyle::solid ? Color::white : tint_;
}

QSize OrvanePillBadge::sizeHint() const {
    QFontMetricsF fm(font());
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(displayedText()) + 12)),
            static_cast<int>(std::ceil(fm.height() + 4))};
}

void OrvanePillBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    fillPath(p, capsule, fillColor());
    p.setFont(font());
    p.setPen(textColor().toQColor());
    p.drawText(r, Qt::AlignCenter, displayedText());
}

OrvaneDivider::OrvaneDivider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void OrvaneDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(12, 0, std::max(0, width() - 24), 1), Color::orvaneDivider.toQColor());
}

OrvaneCountBadge::OrvaneCountBadge(long long count, const Color& tint, QWidget* parent) : QLabel(parent) {
    setFont(systemFont(12, QFont::DemiBold, FontDesign::rounded));
    setForeground(this, tint);
    setCount(count);
}

void OrvaneCountBadge::setCount(long long count) { setText(QString::number(count)); }

}  // namespace vistrel::designkit
