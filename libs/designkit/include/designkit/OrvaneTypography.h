#pragma once

#include <optional>
#include <string_view>

#include <QFont>

#include "designkit/Color.h"

class QWidget;

namespace vistrel::designkit {

// The faces of the kit's type family. `fontName` is the face's name in the design; on Linux the
// faces come from the Lato family (Regular, Medium, Semibold, Bold, Heavy) through fontconfig,
// falling back to DejaVu Sans.
enum class OrvaneFontWeight { regular, medium, demiBold, bold, heavy };
std::string_view fontName(OrvaneFontWeight weight);
QFont::Weight qtWeight(OrvaneFontWeight weight);

// Text styles that a relative font scales with.
enum class OrvaneTextStyle {
    largeTitle,
    title,
    title2,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

// The kit face at a fixed size in points.
QFont orvaneFont(double size, OrvaneFontWeight weight);
// The same face and size, scaled with the user's text size (see setOrvaneTextScale).
QFont orvaneFont(double size, OrvaneFontWeight weight, OrvaneTextStyle relativeTo);
// The user's text-size factor applied to relative fonts (1 by default).
void setOrvaneTextScale(double factor);
double orvaneTextScale();

// The interface's plain font ("system font") and its monospaced and rounded designs.
enum class FontDesign { standard, monospaced, rounded };
QFont systemFont(double size, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);

// A named text style: a font and, for some, a foreground colour.
struct OrvaneTextLook {
    QFont font;
    std::optional<Color> foreground;
    // Sets the widget's font and, when the look has one, its text colour.
    void applyTo(QWidget* widget) const;
};

OrvaneTextLook orvaneLargeTitle();
OrvaneTextLook orvaneTitle();
OrvaneTextLook orvaneHeadline();
OrvaneTextLook orvaneBody();
OrvaneTextLook orvaneBodySmall();
OrvaneTextLook orvaneControl();
OrvaneTextLook orvaneLabel();
OrvaneTextLook orvaneCaption();  // foreground orvaneTextSecondary
OrvaneTextLook orvaneMicro();    // foreground orvaneTextTertiary

// Sets a widget's text colour (window text, text and button text roles).
void setForeground(QWidget* widget, const Color& color);

}  // namespace vistrel::designkit
