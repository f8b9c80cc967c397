#include "views/components/FilterChip.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::views {

using designkit::Color;

namespace {
constexpr double kPadX = 8;
constexpr double kPadY = 5;
constexpr double kSpacing = 4;
constexpr double kIconSize = 9;
constexpr double kRadius = 6;
}  // namespace

FilterChip::FilterChip(const QString& label, std::optional<std::string> icon, bool isActive,
                       bool isSuggestion, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), isActive_(isActive), isSuggestion_(isSuggestion) {
    setText(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    designkit::orvaneFocusRing(this, [this] { return designkit::FocusRingShape{QRectF(rect()), kRadius}; });
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

void FilterChip::setActive(bool active) {
    isActive_ = active;
    updateGeometry();
    update();
}

void FilterChip::setSuggestion(bool suggestion) {
    isSuggestion_ = suggestion;
    update();
}

QFont FilterChip::labelFont() const {
    return designkit::systemFont(11, isActive_ ? QFont::DemiBold : QFont::Normal);
}

Color FilterChip::foreground() const {
    if (isActive_) return Color::accentColor;
    return isSuggestion_ ? Color::secondary : Color::primary;
}

Color FilterChip::fill() const {
    return isActive_ ? Color::accentColor.withOpacity(0.2) : Color::primary.withOpacity(0.05);
}
Color FilterChip::border() const { return isActive_ ? Color::accentColor.withOpacity(0.5) : Color::clear; }
double FilterChip::chipOpacity() const { return (isSuggestion_ && !isActive_) ? 0.7 : 1.0; }

QSize FilterChip::sizeHint() const {
    QFontMetricsF fm(labelFont());
    double w = fm.horizontalAdvance(text()) + 2 * kPadX;
    if (icon_) w += kIconSize + kSpacing;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(fm.height() + 2 * kPadY))};
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(chipOpacity() * (isDown() ? 0.85 : 1.0));
    const QRectF r(rect());
    designkit::fillPath(p, designkit::continuousRoundedRect(r, kRadius), fill());
    designkit::strokeOutline(p, r.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, border());
    const Color fg = foreground();
    double x = kPadX;
    if (icon_) {
        designkit::paintSymbol(p, *icon_, QRectF(x, r.center().y() - kIconSize / 2, kIconSize, kIconSize),
                               fg);
        x += kIconSize + kSpacing;
    }
    p.setFont(labelFont());
    p.setPen(fg.toQColor());
    p.drawText(QRectF(x, 0, r.width() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace vistrel::views
