#include <cmath>

#include <gtest/gtest.h>

#include "views/components/NumberFormat.h"
#include "views/components/Timecode.h"
#include "views/components/TimecodeDisplay.h"

using vistrel::views::TimecodeDisplay;
using vistrel::views::TimecodeValue;

namespace {

TEST(TimecodeDisplay, FormatsTimesWithAndWithoutARate) {
    struct Case {
        double time;
        bool showFrames;
        int rate;
        const char* text;
    };
    const Case cases[] = {
        {75.5, true, 30, "01:15:15"},                                     // frames, no hours group
        {75.5, true, 29, "01:15"},                                        // 29 selects no rate: never frames
        {75.5, false, 30, "01:15"},        {3725, false, 29, "1:02:05"},  // unpadded hours
        {3725, true, 25, "1:02:05:00"},    {3725, false, 25, "1:02:05"},     {0, false, 24, "00:00"},
        {0, true, 24, "00:00:00"},         {90000, true, 60, "23:59:59:59"},  // clamped to the last frame
                                                                              // before 24 hours
        {90000, false, 60, "23:59:59"},    {90000, false, 0, "25:00:00"},     // without a rate nothing clamps
        {-5, true, 30, "00:00:00"},   // a negative time with a rate clamps to zero
        {59.999, false, 7, "00:59"},  // truncated, not rounded
        {1.0 / 3.0, true, 30, "00:00:10"}, {3599.99, true, 100, "59:59:99"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimecodeDisplay::formatTimecode(c.time, c.showFrames, c.rate).toStdString(), c.text)
            << c.time << " s at " << c.rate << (c.showFrames ? " with frames" : "");
    }
}

TEST(TimecodeValue, OnlyWholeNumberRatesAreSelected) {
    for (int fps : {24, 25, 30, 48, 50, 60, 90, 96, 100, 120}) {
        EXPECT_EQ(TimecodeValue::rateForFramesPerSecond(fps), fps);
    }
    for (int fps : {0, -24, 1, 23, 29, 59, 119, 240}) {
        EXPECT_FALSE(TimecodeValue::rateForFramesPerSecond(fps).has_value()) << fps;
    }
    EXPECT_FALSE(TimecodeValue::rateForIdentifier("29.97").has_value());
    EXPECT_FALSE(TimecodeValue::rateForIdentifier("30d").has_value());
}

TEST(TimecodeDisplay, LabelFollowsItsTime) {
    TimecodeDisplay label(75.5, true, 30, TimecodeDisplay::Size::large);
    EXPECT_EQ(label.text(), "01:15:15");
    label.setTime(3725);
    EXPECT_EQ(label.text(), "1:02:05:00");
    EXPECT_EQ(TimecodeDisplay::font(TimecodeDisplay::Size::large).pixelSize(), 24);
    EXPECT_TRUE(TimecodeDisplay::font(TimecodeDisplay::Size::small).fixedPitch() ||
                TimecodeDisplay::font(TimecodeDisplay::Size::small).styleHint() == QFont::Monospace);
}

TEST(FormatDouble, PrintfFormatsWithoutTheLocale) {
    // The suite runs under a German locale; the slider's value text must still use ".".
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"%.2f", 0.5, "0.50"},
        {"%.0f%%", 25, "25%"},
        {"%.1fx", 1.25, "1.2x"},
        {"%f", 1.5, "1.500000"},
        {"%5.1f", 2.25, "  2.2"},
        {"%-6.1f|", 2, "2.0   |"},
        {"%05.1f", -2, "-02.0"},
        {"%+.1f", 3, "+3.0"},
        {"%g", 0.0001, "0.0001"},
        {"%.3e", 12345, "1.234e+04"},
        {"%d px", 12.9, "12 px"},
        {"Value", 1, "Value"},
        {"%.1f s / %.1f s", 2, "2.0 s / 2.0 s"},
        {"%q", 1, "%q"},
        {"50%", 1, "50%"},
        {"%5%", 1, "%"},
        // "#" keeps the trailing zeros and the point of %g.
        {"%#g", 1.5, "1.50000"},
        {"%#.3G", 0.00001234, "1.23E-05"},
        {"%#.1g", 2, "2."},
        {"%#.2g", 100, "1.0e+02"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vistrel::views::formatDouble(c.format, c.value), c.text) << c.format;
    }
}

// Read-outs drop the fraction of a percentage, but not because of the binary product's error:
// 0.29 × 100 is 28.999… and 2.3 × 100 is 229.999….
TEST(WholePercent, TruncatesAfterMendingTheProductsError) {
    const std::pair<double, const char*> cases[] = {
        {0.29, "29%"},  {0.426, "42%"}, {0.999, "99%"},  {0.07, "7%"},    {0.57, "57%"}, {2.3, "230%"},
        {1.15, "115%"}, {0.0, "0%"},    {1.0, "100%"},   {0.9999999, "99%"}, {-0.5, "-50%"},
        {NAN, "0%"},    {1e300, "1000000000000%"},
    };
    for (auto [fraction, text] : cases) EXPECT_EQ(vistrel::views::percentText(fraction), text) << fraction;
}

}  // namespace
