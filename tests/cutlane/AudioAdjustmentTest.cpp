// Fades, mutes and the audio adjustment elements.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/Decibels.h"
#include "cutlane/model/Mute.h"
#include "cutlane/model/adjust/audio/AdjustHumReduction.h"
#include "cutlane/model/adjust/audio/AdjustLoudness.h"
#include "cutlane/model/adjust/audio/AdjustNoiseReduction.h"
#include "cutlane/model/adjust/audio/AdjustVoiceIsolation.h"

using namespace cutlane;
using test::errorOf;
using test::readText;
using test::writeText;

namespace {

// An element inside a mute of an audio channel source.
std::string inMute(const std::string& element) {
    return test::inChannelSource("<mute>" + element + "</mute>");
}

TEST(AudioAdjustmentTest, EveryElementRoundTripsAndValidatesInEveryVersion) {
    test::expectEveryVersion(FadeIn{.type = FadeType::linear, .duration = Time(1, 2)}, test::everyVersion,
                             inMute);
    test::expectEveryVersion(FadeOut{.type = FadeType::easeInOut, .duration = Time(1001, 30000)},
                             test::everyVersion, inMute);
    test::expectEveryVersion(Mute{.start = Time(1, 1),
                                  .duration = Time(2, 1),
                                  .fadeIn = FadeIn{.type = FadeType::easeIn, .duration = Time(1, 4)},
                                  .fadeOut = FadeOut{.duration = Time(1, 4)}},
                             test::everyVersion, test::inChannelSource);
    test::expectEveryVersion(AdjustLoudness{.amount = 0.75, .uniformity = -12.5}, test::everyVersion,
                             test::inChannelSource);
    test::expectEveryVersion(AdjustNoiseReduction{.amount = 50}, test::everyVersion, test::inChannelSource);
    test::expectEveryVersion(AdjustHumReduction{.frequency = AdjustHumReduction::Frequency::sixtyHz},
                             test::everyVersion, test::inChannelSource);
    // Voice isolation exists from 1.11.
    test::expectEveryVersion(AdjustVoiceIsolation{.amount = 0.5},
                             AvailabilityRange::from(FCPXMLVersion::v1_11), test::inChannelSource);
}

TEST(AudioAdjustmentTest, FadeShapesFollowEachElementsOwnDefault) {
    EXPECT_EQ(writeText(FadeIn{.type = FadeType::easeIn, .duration = Time(1, 1)}),
              "<fadeIn type=\"easeIn\" duration=\"1s\"/>");
    EXPECT_EQ(writeText(FadeOut{.type = FadeType::easeOut, .duration = Time(1, 1)}),
              "<fadeOut duration=\"1s\"/>");
    EXPECT_EQ(writeText(FadeOut{.type = FadeType::linear, .duration = Time(1, 1)}),
              "<fadeOut type=\"linear\" duration=\"1s\"/>");
    EXPECT_EQ(writeText(readText<FadeIn>("<fadeIn duration=\"1s\"/>")), "<fadeIn duration=\"1s\"/>");
    EXPECT_EQ(readText<FadeIn>("<fadeIn duration=\"1s\"/>").effectiveType(), FadeType::easeIn);
    EXPECT_EQ(writeText(readText<FadeIn>("<fadeIn type=\"easeIn\" duration=\"1s\"/>")),
              "<fadeIn type=\"easeIn\" duration=\"1s\"/>");
    const FadeOut out = readText<FadeOut>("<fadeOut type=\"easeOut\" duration=\"1s\"/>");
    EXPECT_EQ(out.effectiveType(), FadeType::easeOut);
    EXPECT_EQ(writeText(out), "<fadeOut duration=\"1s\"/>");
    EXPECT_EQ(writeText(Mute{}), "<mute/>");
    EXPECT_EQ(
        writeText(Mute{.fadeIn = FadeIn{.duration = Time(1, 1)}, .fadeOut = FadeOut{.duration = Time(2, 1)}}),
        "<mute><fadeIn duration=\"1s\"/><fadeOut duration=\"2s\"/></mute>");
}

TEST(AudioAdjustmentTest, Errors) {
    test::expectErrors({
        {"fade without duration", [] { readText<FadeIn>("<fadeIn type=\"linear\"/>"); },
         "unitialized Time attribute named \"duration\""},
        {"unknown fade shape", [] { readText<FadeOut>("<fadeOut type=\"easeout\" duration=\"1s\"/>"); },
         "invalid attribute named \"type\" with value of \"easeout\": invalid value of \"easeout\" because "
         "it is not "
         "a recognised value for Cutlane.FadeType)"},
        {"fades out of order",
         [] { readText<Mute>("<mute><fadeOut duration=\"1s\"/><fadeIn duration=\"1s\"/></mute>"); },
         "invalid node '<fadeIn duration=\"1s\"/>' because it wasn't expected at index 1 in /mute"},
        {"writing a fade without duration", [] { writeText(FadeOut{}); },
         "invalid attribute named \"duration\" with value of <nil>"},
        {"loudness without uniformity", [] { readText<AdjustLoudness>("<adjust-loudness amount=\"1\"/>"); },
         "unitialized Double attribute named \"uniformity\""},
        {"noise reduction without amount", [] { readText<AdjustNoiseReduction>("<adjust-noiseReduction/>"); },
         "unitialized Double attribute named \"amount\""},
        {"hum at 55 Hz", [] { readText<AdjustHumReduction>("<adjust-humReduction frequency=\"55\"/>"); },
         "invalid attribute named \"frequency\" with value of \"55\": invalid value of \"55\" because it is "
         "not a "
         "recognised value for Cutlane.AdjustHumReduction.Frequency)"},
        {"hum in words", [] { readText<AdjustHumReduction>("<adjust-humReduction frequency=\"sixty\"/>"); },
         "invalid attribute named \"frequency\" with value of \"sixty\": invalid value of \"sixty\" because "
         "it is not "
         "a recognised value for Int)"},
        {"writing voice isolation without amount", [] { writeText(AdjustVoiceIsolation{}); },
         "invalid attribute named \"amount\" with value of <nil>"},
    });
    EXPECT_EQ(readText<AdjustHumReduction>("<adjust-humReduction frequency=\"60\"/>").frequency,
              AdjustHumReduction::Frequency::sixtyHz);
}

}  // namespace

namespace {

TEST(AudioAdjustmentTest, AMalformedGainIsRefusedNotReadAsZero) {
    const XMLContext context{FCPXMLVersion::v1_11};
    EXPECT_EQ(AttributeCodec<Decibels>::read("-6dB", context), Decibels{-6});
    for (const std::string bad : {"-6", "-6 dB", "-6db", "dB", ""}) {
        EXPECT_EQ(errorOf([&] { AttributeCodec<Decibels>::read(bad, context); }),
                  "invalid value of \"" + bad +
                      "\" because it is not a level in decibels (a number followed by \"dB\")");
    }
}

}  // namespace
