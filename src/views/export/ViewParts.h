#pragma once

#include <QFrame>
#include <QLabel>
#include <QPalette>

#include "designkit/Color.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::views {

// A label in the given font and text colour.
inline QLabel* textLabel(const QString& text, const QFont& font, const designkit::Color& color,
                         QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    designkit::setForeground(label, color);
    return label;
}

// A one-point horizontal divider in the kit's divider colour.
inline QFrame* dividerLine(QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, designkit::Color::orvaneDivider.toQColor());
    divider->setPalette(palette);
    return divider;
}

}  // namespace vistrel::views
