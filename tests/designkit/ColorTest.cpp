#include <gtest/gtest.h>

#include "designkit/Color.h"

using vistrel::designkit::Color;

namespace {

struct HexCase {
    const char* text;
    std::optional<Color> expected;
};

Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

TEST(ColorFromHex, ReadsStoredColourTexts) {
    const Color ember = rgb(0x0D, 0x0D, 0x0D);
    const HexCase cases[] = {
        {"#0D0D0D", ember},
        {"0D0D0D", ember},
        {"##0D0D0D", ember},
        {"#0d0d0d", ember},
        {"  #0D0D0D\n", ember},
        {"\t0D#0D#0D ", ember},  // every "#" goes, not only a leading one
        {"#FFFFFF", Color::white},
        {"#000000", Color::black},
        {"12zzzz", rgb(0, 0, 0x12)},     // the scanner stops at the first non-digit
        {"0x1234", rgb(0, 0x12, 0x34)},  // an optional 0x prefix
        {"0Xabcd", rgb(0, 0xAB, 0xCD)},
        {"0xzzzz", rgb(0, 0, 0)},  // "0x" without a digit reads as the number 0
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#FFF", std::nullopt},
        {"#1234567", std::nullopt},
        {"zzzzzz", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"-12345", std::nullopt},
        // Whitespace and newlines in the Unicode sense, at the ends and where the number starts.
        {"\u00A0#0D0D0D\u2028", ember},
        {"\u3000#0D0D0D\u0085", ember},
        {"# 12345", rgb(0x01, 0x23, 0x45)},
        {"#\u00A012345", rgb(0x01, 0x23, 0x45)},
        // Six characters as a reader counts them.
        {"12\r\n345", rgb(0, 0, 0x12)},
        {"#12345e\u0301", rgb(0x12, 0x34, 0x5E)},
        {"#0D0D0\u00C9", rgb(0x00, 0xD0, 0xD0)},
        {"#0D0D0D\u00C9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Color::fromHex(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed) continue;
        EXPECT_DOUBLE_EQ(parsed->red, c.expected->red);
        EXPECT_DOUBLE_EQ(parsed->green, c.expected->green);
        EXPECT_DOUBLE_EQ(parsed->blue, c.expected->blue);
        EXPECT_DOUBLE_EQ(parsed->opacity, 1.0);
    }
}

TEST(ColorTokens, DerivedTokensScaleTheOpacityOfTheirBase) {
    EXPECT_EQ(Color::orvaneAccent, (Color{0, 0.549, 0.847, 1}));
    EXPECT_DOUBLE_EQ(Color::orvaneAccentBackground.opacity, 0.2);
    EXPECT_DOUBLE_EQ(Color::orvaneSelection.opacity, 0.25);
    EXPECT_DOUBLE_EQ(Color::orvaneAccentStrokeFaint.opacity, 0.3);
    EXPECT_EQ(Color::orvaneAccentStroke, Color::orvaneAccent.withOpacity(0.5));
    EXPECT_EQ(Color::orvaneChipFill, Color::white.withOpacity(0.06));
    EXPECT_EQ(Color::orvaneTextSecondary, Color::white.withOpacity(0.7));
    EXPECT_EQ(Color::orvaneTextTertiary, Color::white.withOpacity(0.5));
    // Opacity multiplies: a token at 0.5 taken at 0.5 is a quarter.
    EXPECT_DOUBLE_EQ(Color::orvaneTextTertiary.withOpacity(0.5).opacity, 0.25);
}

TEST(ColorMix, FadingToClearKeepsTheHue) {
    const Color half = Color::orvaneAccent.mixed(Color::clear, 0.5);
    EXPECT_DOUBLE_EQ(half.opacity, 0.5);
    EXPECT_NEAR(half.blue, Color::orvaneAccent.blue, 1e-12);
}

}  // namespace
