#include "views/components/VistrelButtonStyle.h"

#include "designkit/OrvaneTypography.h"

namespace vistrel::views {

using designkit::ButtonLook;
using designkit::Color;
using designkit::OrvaneFontWeight;

ButtonLook VistrelButtonStyle::look(bool pressed) const {
    ButtonLook l;
    switch (size) {
        case Size::small:
            l.font = designkit::orvaneFont(10, OrvaneFontWeight::regular);
            l.padding = QMarginsF(10, 6, 10, 6);
            break;
        case Size::medium:
            l.font = designkit::orvaneFont(12, OrvaneFontWeight::medium);
            l.padding = QMarginsF(16, 10, 16, 10);
            break;
        case Size::large:
            l.font = designkit::orvaneFont(14, OrvaneFontWeight::demiBold);
            l.padding = QMarginsF(24, 14, 24, 14);
            break;
    }
    switch (variant) {
        case Variant::primary:
            l.foreground = Color::white;
            l.background = pressed ? Color::accentColor.withOpacity(0.8) : Color::accentColor;
            l.border = Color::clear;
            break;
        case Variant::secondary:
            l.foreground = Color::primary;
            l.background = Color::primary.withOpacity(pressed ? 0.1 : 0.05);
            l.border = Color::primary.withOpacity(0.08);
            break;
        case Variant::ghost:
            l.foreground = pressed ? Color::primary : Color::secondary;
            l.background = pressed ? Color::primary.withOpacity(0.05) : Color::clear;
            l.border = Color::clear;
            break;
        case Variant::destructive:
            l.foreground = Color::systemRed;
            l.background = Color::systemRed.withOpacity(pressed ? 0.15 : 0.1);
            l.border = Color::systemRed.withOpacity(0.2);
            break;
    }
    l.cornerRadius = 10;
    l.borderPlacement = ButtonLook::Border::centered;
    l.scale = pressed ? 0.98 : 1;
    l.animationMs = 100;
    return l;
}

ButtonLook IconButtonStyle::look(bool pressed) const {
    ButtonLook l;
    l.font = designkit::systemFont(iconPointSize(), QFont::Medium);
    l.symbolSize = iconPointSize();
    l.foreground = pressed ? Color::primary : Color::secondary;
    l.frame = QSizeF(size, size);
    l.shape = ButtonLook::Shape::circle;
    l.background = pressed ? Color::primary.withOpacity(0.1) : Color::clear;
    l.scale = pressed ? 0.92 : 1;
    l.animationMs = 100;
    return l;
}

}  // namespace vistrel::views
