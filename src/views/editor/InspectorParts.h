#pragma once

// Small building blocks shared by the editor's panels: the text styles and a divider.

#include <memory>

#include <QLabel>
#include <QString>
#include <QWidget>

#include "designkit/Color.h"
#include "designkit/OrvaneButton.h"

namespace vistrel::views::inspector {

// "Avenir Next" 10 semibold, tertiary, tracking 0.5.
QLabel* sectionHeading(const QString& text, QWidget* parent = nullptr);
// "Avenir Next" 10, secondary.
QLabel* rowLabel(const QString& text, QWidget* parent = nullptr);
// System 13 monospaced medium.
QLabel* numericValue(const QString& text, QWidget* parent = nullptr);
// "Avenir Next" 14.
QLabel* countLine(const QString& text, QWidget* parent = nullptr);
// A one-point line in the divider colour.
QWidget* divider(QWidget* parent = nullptr);
// A card: the primary colour at 3 % behind, corners of 12.
QWidget* card(QWidget* parent = nullptr);

// The application's icon button style with its symbol drawn in `color` (pressed: brightened).
std::shared_ptr<const designkit::ButtonStyle> tintedIconStyle(double size, const designkit::Color& color);

}  // namespace vistrel::views::inspector
