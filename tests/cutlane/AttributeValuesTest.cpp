#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "cutlane/FCPXMLError.h"
#include "cutlane/extensions/NumberFormat.h"
#include "cutlane/model/AudioRate.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/Decibels.h"
#include "cutlane/model/Hertz.h"
#include "cutlane/model/Point2D.h"

namespace cutlane {
namespace {

TEST(NumberFormat, DecimalTextRoundsHalfAwayFromZeroFromTheShortestDecimal) {
    const std::vector<std::pair<double, const char*>> table = {
        {2.0, "2"},
        {1.5, "1.5"},
        {1234567, "1234567"},
        {-6, "-6"},
        {12.25, "12.25"},
        {0.1 + 0.2, "0.3"},
        {1e-11, "0"},
        {-1e-11, "0"},
        {-0.0, "0"},
        {1.0 / 2048, "0.0004882813"},
        {0.00000000005, "0.0000000001"},
        {-0.00000000005, "-0.0000000001"},
        {1.00000000004, "1"},
        {0.99999999995, "1"},
        {9.99999999995, "10"},
        {123.45678901234, "123.4567890123"},
        {1e21, "1000000000000000000000"},
        {0.5, "0.5"},
    };
    for (const auto& [value, text] : table) EXPECT_EQ(formatDecimal(value), text) << value;
    EXPECT_EQ(formatDecimal(2.5, 0), "3");
    EXPECT_EQ(formatDecimal(-2.5, 0), "-3");
    EXPECT_EQ(formatDecimal(0.125, 2), "0.13");
    EXPECT_EQ(formatDecimal(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(formatDecimal(std::nan("")), std::nullopt);
}

TEST(NumberFormat, ReadsOnlyPlainAsciiDecimals) {
    EXPECT_EQ(parsePlainDecimal("0.5"), 0.5);
    EXPECT_EQ(parsePlainDecimal("+2"), 2.0);
    EXPECT_EQ(parsePlainDecimal("-2.25"), -2.25);
    for (const char* bad : {"", "1.", ".5", "1e3", "1,5", " 1", "1 ", "inf", "nan", "+", "--1", "0x1"}) {
        EXPECT_EQ(parsePlainDecimal(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(parseDecimalWithExponent("1e-05"), 0.00001);
    EXPECT_EQ(parseDecimalWithExponent("1e5"), std::nullopt);  // the exponent's sign is required
    EXPECT_EQ(parseDecimalWithExponent("1e+400"), std::nullopt);
}

TEST(Hertz, Text) {
    EXPECT_EQ(Hertz::fromAttributeValue("48000"), Hertz{48000});
    EXPECT_EQ(Hertz::fromAttributeValue("+48000"), Hertz{48000});
    EXPECT_EQ(Hertz::fromAttributeValue("-1"), Hertz{-1});
    EXPECT_EQ(Hertz::fromAttributeValue("-9223372036854775808"),
              Hertz{std::numeric_limits<std::int64_t>::min()});
    for (const char* bad : {"48000 ", "48k", "4.8e4", "", "+", "-", "9223372036854775808", " 1", "1_000"}) {
        EXPECT_EQ(Hertz::fromAttributeValue(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(Hertz{48000}.attributeValue(), "48000");
    EXPECT_EQ(Hertz{-1}.attributeValue(), "-1");
    EXPECT_EQ(Hertz::at48kHz.frameDuration(), Time::sampleAt48kHz);
    EXPECT_EQ(Hertz::at44kHz.frameDuration(), Time::sampleAt44_1kHz);
    EXPECT_THROW(Hertz{0}.frameDuration(), std::invalid_argument);
}

TEST(AudioRate, Text) {
    const std::vector<std::tuple<AudioRate, const char*, std::int64_t>> table = {
        {AudioRate::at32k, "32k", 32000},    {AudioRate::at44_1k, "44.1k", 44100},
        {AudioRate::at48k, "48k", 48000},    {AudioRate::at88_2k, "88.2k", 88200},
        {AudioRate::at96k, "96k", 96000},    {AudioRate::at176_4k, "176.4k", 176400},
        {AudioRate::at192k, "192k", 192000},
    };
    for (const auto& [rate, text, hz] : table) {
        EXPECT_EQ(fromRawValue<AudioRate>(text), rate);
        EXPECT_EQ(rawValue(rate), text);
        EXPECT_EQ(hertz(rate), Hertz{hz});
    }
    EXPECT_EQ(fromRawValue<AudioRate>("44.1K"), std::nullopt);
    EXPECT_EQ(fromRawValue<AudioRate>("44k"), std::nullopt);
}

TEST(Decibels, Text) {
    const std::vector<std::pair<const char*, double>> reads = {
        {"-3.5dB", -3.5}, {"3dB", 3}, {"1e-05dB", 0.00001}, {"+2.5e+1dB", 25}, {"-0dB", 0}};
    for (const auto& [text, value] : reads) EXPECT_EQ(Decibels::parse(text), Decibels{value}) << text;
    for (const char* bad :
         {"3 dB", "3db", "3.dB", "dB", "3", "3DB", " 3dB", "3dB ", "1e5dB", "infdB", "nandB"}) {
        EXPECT_EQ(Decibels::parse(bad), std::nullopt) << bad;
    }
    const std::vector<std::pair<double, const char*>> writes = {
        {0, "0.0dB"},   {-0.0, "-0.0dB"},     {-6, "-6dB"},          {12.25, "12.25dB"},
        {1.5, "1.5dB"}, {0.00001, "1e-05dB"}, {0.000005, "5e-06dB"}, {0.0000100001, "0.0000100001dB"},
        {-96, "-96dB"},
    };
    for (const auto& [value, text] : writes) {
        EXPECT_EQ(Decibels{value}.attributeValue(), text) << value;
        EXPECT_EQ(Decibels::parse(text), Decibels{value}) << text;  // what is written reads back
    }
    EXPECT_THROW(Decibels{std::nan("")}.attributeValue(), FCPXMLError);
    EXPECT_THROW(Decibels{-std::numeric_limits<double>::infinity()}.attributeValue(), FCPXMLError);
}

TEST(Point2D, Text) {
    EXPECT_EQ(Point2D::parse("0.5 -2"), (Point2D{0.5, -2}));
    EXPECT_EQ(Point2D::parse("0.5 -2")->attributeValue(), "0.5 -2");
    EXPECT_EQ(Point2D::parse("+1 +2"), (Point2D{1, 2}));
    for (const char* bad :
         {"0.5  -2", "0.5,-2", "1e3 0", "0.5", "", " 0 0", "0 0 ", "0 0 0", "a b", "1. 2"}) {
        EXPECT_EQ(Point2D::parse(bad), std::nullopt) << bad;
    }
    EXPECT_EQ((Point2D{1.00000000004, 2}).attributeValue(), "1 2");
    EXPECT_EQ((Point2D{0.00000000005, 0}).attributeValue(), "0.0000000001 0");
    EXPECT_EQ((Point2D{-0.0, 1234567}).attributeValue(), "0 1234567");
    EXPECT_THROW((Point2D{std::nan(""), 0}).attributeValue(), FCPXMLError);
    EXPECT_EQ(std::hash<Point2D>{}(Point2D{0.0, 1}), std::hash<Point2D>{}(Point2D{-0.0, 1}));
    EXPECT_EQ(Point2D::zeros + Point2D::ones * 2.0, (Point2D{2, 2}));
    EXPECT_EQ((Point2D{4, 6}) / (Point2D{2, 3}), Point2D::ones * 2.0);
    EXPECT_STREQ(Point2D::Error::invalidString("x y").what(), "invalid string value: 'x y'");
}

TEST(DateTime, KeepsItsOffset) {
    const auto d = DateTime::parse("2019-06-21 10:27:05 +0530");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->utcOffsetSeconds, 19800);
    EXPECT_EQ(d->date.time_since_epoch().count(), 1561093025);  // 04:57:05 UTC
    EXPECT_EQ(d->attributeValue(), "2019-06-21 10:27:05 +0530");

    const std::vector<std::pair<const char*, std::int32_t>> offsets = {
        {"2019-06-21 10:27:05 -0700", -25200}, {"2019-06-21 10:27:05 -0530", -19800},
        {"2019-06-21 10:27:05 +0100", 3600},   {"2019-06-21 10:27:05 -0030", -1800},
        {"2000-02-29 00:00:00 +0000", 0},
    };
    for (const auto& [text, offset] : offsets) {
        const auto v = DateTime::parse(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(v->utcOffsetSeconds, offset) << text;
        EXPECT_EQ(v->attributeValue(), text);
    }
    // Same instant, different offsets: equal instants, different values.
    EXPECT_EQ(DateTime::parse("2019-06-21 10:27:05 -0700")->date,
              DateTime::parse("2019-06-21 17:27:05 +0000")->date);
    EXPECT_NE(DateTime::parse("2019-06-21 10:27:05 -0700"), DateTime::parse("2019-06-21 17:27:05 +0000"));
    DateTime noZone = *d;
    noZone.utcOffsetSeconds.reset();
    EXPECT_NE(noZone, *d);
    // Without an offset the value is written in the local zone, and still reads back as the same instant.
    EXPECT_EQ(DateTime::parse(noZone.attributeValue())->date, d->date);

    for (const char* bad :
         {"2019-06-21 10:27:05", "2019-06-21 10:27:05 0700", "2019-06-21T10:27:05 -0700",
          "2019-02-30 10:27:05 -0700", "2019-06-21 24:00:00 -0700", "2019-06-21 10:27:05 -0760",
          "19-06-21 10:27:05 -0700", "2019-06-21 10:27:05 -07:00", " 2019-06-21 10:27:05 -0700",
          "2019-06-21 10:27:05 -0700 ", "2019-06-21 10:27:05 +1900", ""}) {
        EXPECT_EQ(DateTime::parse(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace cutlane
