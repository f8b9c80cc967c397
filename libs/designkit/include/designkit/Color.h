#pragma once

#include <optional>
#include <string_view>

#include <QColor>

namespace vistrel::designkit {

// An sRGB colour with an opacity, all components 0…1. The kit's colour tokens and every colour
// read from the appearance settings are of this type.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    // Parses a stored colour text: "#" and six hexadecimal digits (red, green, blue). Surrounding
    // whitespace and every "#" are ignored; what remains must be six characters, read as a
    // hexadecimal number from the start (optional "0x", either case) up to the first character
    // that is not a hexadecimal digit. Yields nothing when it is not six characters long or
    // starts with no hexadecimal digit: "12zzzz" reads as 0x12, i.e. (0, 0, 18/255).
    static std::optional<Color> fromHex(std::string_view text);

    // The colour with its opacity multiplied by `factor` (a token at 0.5 taken at 0.5 is 0.25).
    constexpr Color withOpacity(double factor) const { return {red, green, blue, opacity * factor}; }
    constexpr Color opaque() const { return {red, green, blue, 1}; }
    QColor toQColor() const;
    // Linear blend towards `other` (t = 0 gives this colour, 1 gives `other`); used by animations.
    Color mixed(const Color& other, double t) const;

    friend constexpr bool operator==(const Color&, const Color&) = default;

    // Colour tokens of the design kit.
    static const Color orvaneBase;
    static const Color orvaneSurface;
    static const Color orvaneAccent;
    static const Color orvaneAccentBackground;
    static const Color orvaneSelection;
    static const Color orvaneAccentStrokeFaint;
    static const Color orvaneAccentStroke;
    static const Color orvaneChipFill;
    static const Color orvaneCardFill;
    static const Color orvaneCardFillRaised;
    static const Color orvaneDivider;
    static const Color orvaneHover;
    static const Color orvaneHoverSubtle;
    static const Color orvaneTextSecondary;
    static const Color orvaneTextTertiary;
    static const Color orvaneRecording;
    static const Color orvaneRecordingGlow;
    static const Color cyanElectric;
    static const Color timecodeBlue;
    static const Color deepNavy;
    static const Color vibrantBlue;

    // The framework colours the kit and the controls are drawn with. The windows always use the
    // dark appearance, so the adaptive primary colour is white.
    static const Color white;
    static const Color black;
    static const Color clear;
    static const Color systemRed;     // the framework's red
    static const Color systemOrange;  // the framework's orange: warnings
    static const Color primary;
    static const Color secondary;
    static const Color accentColor;  // the accent for everything that is on or selected
};

inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::black{0, 0, 0, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};
inline constexpr Color Color::systemRed{1.0, 0.271, 0.227, 1};
inline constexpr Color Color::systemOrange{1.0, 0.584, 0.0, 1};
inline constexpr Color Color::primary = Color::white;
inline constexpr Color Color::secondary{0.922, 0.922, 0.961, 0.6};
inline constexpr Color Color::accentColor{0.039, 0.518, 1.0, 1};

inline constexpr Color Color::orvaneBase{0.06, 0.07, 0.09, 1};
inline constexpr Color Color::orvaneSurface{0.10, 0.11, 0.13, 1};
inline constexpr Color Color::orvaneAccent{0, 0.549, 0.847, 1};
inline constexpr Color Color::orvaneAccentBackground = Color::orvaneAccent.withOpacity(0.2);
inline constexpr Color Color::orvaneSelection = Color::orvaneAccent.withOpacity(0.25);
inline constexpr Color Color::orvaneAccentStrokeFaint = Color::orvaneAccent.withOpacity(0.3);
inline constexpr Color Color::orvaneAccentStroke = Color::orvaneAccent.withOpacity(0.5);
inline constexpr Color Color::orvaneChipFill = Color::white.withOpacity(0.06);
inline constexpr Color Color::orvaneCardFill = Color::white.withOpacity(0.05);
inline constexpr Color Color::orvaneCardFillRaised = Color::white.withOpacity(0.10);
inline constexpr Color Color::orvaneDivider = Color::white.withOpacity(0.08);
inline constexpr Color Color::orvaneHover = Color::primary.withOpacity(0.05);
inline constexpr Color Color::orvaneHoverSubtle = Color::primary.withOpacity(0.03);
inline constexpr Color Color::orvaneTextSecondary = Color::white.withOpacity(0.7);
inline constexpr Color Color::orvaneTextTertiary = Color::white.withOpacity(0.5);
inline constexpr Color Color::orvaneRecording = Color::systemRed;
inline constexpr Color Color::orvaneRecordingGlow = Color::systemRed.withOpacity(0.3);
inline constexpr Color Color::cyanElectric{0, 0.85, 1, 1};
inline constexpr Color Color::timecodeBlue{0.4, 0.6, 1, 1};
inline constexpr Color Color::deepNavy{0.05, 0.1, 0.2, 1};
inline constexpr Color Color::vibrantBlue{0.2, 0.4, 0.9, 1};

}  // namespace vistrel::designkit
