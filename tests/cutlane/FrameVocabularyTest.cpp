#include <gtest/gtest.h>

#include <vector>

#include "cutlane/model/FrameRate.h"
#include "cutlane/model/Timecode.h"

namespace cutlane {
namespace {

using F = FrameRate;
using V = FCPXMLVersion;

TEST(FrameRate, TextAndFrameDuration) {
    struct Case {
        F rate;
        const char* text;
        Time duration;
    };
    const std::vector<Case> table = {
        {F::fps23_98, "23.98", Time(1001, 24000)},
        {F::fps24, "24", Time(1, 24)},
        {F::fps25, "25", Time(1, 25)},
        {F::fps29_97, "29.97", Time(1001, 30000)},
        {F::fps30, "30", Time(1, 30)},
        {F::fps47_96, "47.96", Time(1001, 48000)},
        {F::fps48, "48", Time(1, 48)},
        {F::fps50, "50", Time(1, 50)},
        {F::fps59_94, "59.94", Time(1001, 60000)},
        {F::fps60, "60", Time(1, 60)},
        {F::fps90, "90", Time(1, 90)},
        {F::fps100, "100", Time(1, 100)},
        {F::fps119_88, "119.88", Time(1001, 120000)},
        {F::fps120, "120", Time(1, 120)},
    };
    ASSERT_EQ(allCases<F>().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& c = table[i];
        EXPECT_EQ(allCases<F>()[i], c.rate);
        EXPECT_EQ(rawValue(c.rate), c.text);
        EXPECT_EQ(fromRawValue<F>(c.text), c.rate);
        EXPECT_EQ(frameDuration(c.rate), c.duration) << c.text;
        EXPECT_EQ(frameRateWithDuration(c.duration), c.rate) << c.text;
    }
    EXPECT_EQ(frameRateWithDuration(Time(2, 48)), F::fps24);
    for (const Time& other : {Time(1, 29), Time(1, 23), Time::zero}) {
        EXPECT_EQ(frameRateWithDuration(other), std::nullopt);
    }
    for (const char* bad : {"23.976", "24.0", "29.97 ", "", "fps24"})
        EXPECT_EQ(fromRawValue<F>(bad), std::nullopt);
}

TEST(FrameRate, ConformTable) {
    struct Case {
        F clip, timeline;
        std::optional<F> expected;
    };
    const std::vector<Case> listed = {
        {F::fps23_98, F::fps25, F::fps25},    {F::fps23_98, F::fps24, F::fps24},
        {F::fps23_98, F::fps50, F::fps25},    {F::fps24, F::fps23_98, F::fps23_98},
        {F::fps24, F::fps50, F::fps25},       {F::fps25, F::fps24, F::fps24},
        {F::fps29_97, F::fps60, F::fps30},    {F::fps30, F::fps59_94, F::fps29_97},
        {F::fps50, F::fps23_98, F::fps47_96}, {F::fps50, F::fps24, F::fps48},
        {F::fps59_94, F::fps50, F::fps60},    {F::fps59_94, F::fps30, F::fps60},
        {F::fps60, F::fps29_97, F::fps59_94}, {F::fps60, F::fps59_94, F::fps59_94},
        {F::fps90, F::fps30, F::fps60},       {F::fps100, F::fps60, F::fps60},
        {F::fps119_88, F::fps30, F::fps60},   {F::fps120, F::fps60, F::fps60},
    };
    for (const auto& c : listed) {
        EXPECT_EQ(conformed(c.clip, c.timeline), c.expected)
            << rawValue(c.clip) << " on " << rawValue(c.timeline);
    }
    // Everything not listed gives nothing: 47.96 and 48 never conform, a rate never conforms to itself.
    int entries = 0;
    for (F clip : allCases<F>()) {
        EXPECT_EQ(conformed(clip, clip), std::nullopt);
        for (F timeline : allCases<F>()) entries += conformed(clip, timeline).has_value();
    }
    EXPECT_EQ(conformed(F::fps48, F::fps24), std::nullopt);
    EXPECT_EQ(conformed(F::fps47_96, F::fps23_98), std::nullopt);
    EXPECT_EQ(entries, 3 + 3 + 2 + 2 + 2 + 2 + 2 + 2 + 4 * 2);
}

TEST(FrameSampling, VersionDependentText) {
    for (V v : version::allCases()) {
        const bool frc = v >= V::v1_12;
        EXPECT_EQ(frameSamplingAttributeValue(FrameSampling::opticalFlowFrc, v),
                  frc ? "optical-flow-frc" : "optical-flow");
        EXPECT_EQ(frameSamplingFromAttributeValue("optical-flow-frc", v),
                  frc ? FrameSampling::opticalFlowFrc : FrameSampling::opticalFlow);
        EXPECT_EQ(frameSamplingFromAttributeValue("optical-flow", v), FrameSampling::opticalFlow);
        EXPECT_EQ(frameSamplingFromAttributeValue("OPTICAL-FLOW", v), std::nullopt);
        EXPECT_EQ(available(FrameSampling::opticalFlowFrc).contains(v), frc);
        for (FrameSampling s : allCases<FrameSampling>()) {
            if (s == FrameSampling::opticalFlowFrc) continue;
            EXPECT_EQ(frameSamplingAttributeValue(s, v), rawValue(s));
            EXPECT_EQ(frameSamplingFromAttributeValue(rawValue(s), v), s);
            EXPECT_EQ(available(s), AvailabilityRange::allVersions());
        }
    }
    static_assert(Versionable<FrameSampling>);
    EXPECT_EQ(caseName(FrameSampling::nearestNeighbor), "nearestNeighbor");
    EXPECT_EQ(rawValue(FrameSampling::nearestNeighbor), "nearest-neighbor");
}

TEST(TcFormat, ExactText) {
    EXPECT_EQ(fromRawValue<TcFormat>("DF"), TcFormat::df);
    EXPECT_EQ(fromRawValue<TcFormat>("NDF"), TcFormat::ndf);
    EXPECT_EQ(fromRawValue<TcFormat>("df"), std::nullopt);
    EXPECT_EQ(fromRawValue<TcFormat>("NDF "), std::nullopt);
    EXPECT_EQ(rawValue(TcFormat::ndf), "NDF");
}

TEST(Timecode, TextRoundTrips) {
    struct Case {
        const char* text;
        Timecode value;
    };
    const std::vector<Case> table = {
        {"01:02:03:04", {1, 2, 3, 4, false}},
        {"12:34:56;07", {12, 34, 56, 7, true}},
        {"00:00:00:123", {0, 0, 0, 123, false}},
        {"00:75:99:00", {0, 75, 99, 0, false}},
    };
    for (const auto& c : table) {
        const auto parsed = Timecode::parse(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.value) << c.text;
        EXPECT_EQ(parsed->description(), c.text);
    }
    for (const char* bad : {"1:02:03:04", "001:02:03:04", "01:02:0304", "01.02.03.04", "01:02:03.04",
                            " 01:02:03:04", "01:02:03:04 ", "01:02:03:", "01:02:03:-4",
                            "01:02:03:99999999999999999999", "", "01:02:03|04", "0a:02:03:04"}) {
        EXPECT_EQ(Timecode::parse(bad), std::nullopt) << bad;
    }
}

TEST(Timecode, WritesAtLeastTwoDigits) {
    EXPECT_EQ((Timecode{1, 2, 3, 4, true}).description(), "01:02:03;04");
    EXPECT_EQ((Timecode{100, 2, 3, 4, true}).description(), "100:02:03;04");
    EXPECT_EQ((Timecode{-1, -2, 0, -5, false}).description(), "-01:-02:00:-05");
    EXPECT_EQ(Timecode::dfToken, ";");
    EXPECT_EQ(Timecode::ndfToken, ":");
}

TEST(Timecode, FromTime) {
    struct Case {
        Time at, frame;
        bool df;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {Time(7323, 2), Time(1, 25), false, "01:01:01:12"},
        {Time(90000, 1), Time(1, 30), false, "25:00:00:00"},
        {Time(45045, 30000), Time(1001, 30000), true, "00:00:01;15"},
        {Time(-61, 2), Time(1, 24), false, "00:00:-30:-12"},
        {Time::zero, Time(1, 24), true, "00:00:00;00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Timecode::at(c.at, c.frame, c.df).description(), c.expected) << c.at.description();
    }
    EXPECT_THROW(Timecode::at(Time::second, Time::zero, false), std::domain_error);
    // Half a second holds more frames of this size than 64 bits can count.
    EXPECT_THROW(Timecode::at(Time(1, 2), Time(1, INT64_MAX) / 1000, false), std::out_of_range);
}

}  // namespace
}  // namespace cutlane
