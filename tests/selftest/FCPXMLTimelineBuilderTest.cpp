#include "core/export/selftest/FCPXMLTimelineBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TempDir.h"
#include "core/export/selftest/FCPXMLMigrationTester.h"
#include "cutlane/FCPXMLError.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/model/Video.h"

namespace vistrel {
namespace {

FCPXMLTimelineBuilder::Configuration configuration() { return FCPXMLMigrationTester::builderConfiguration(); }

OrvaneProject projectOf(double duration) {
    OrvaneProject project = FCPXMLMigrationTester::createTestProject();
    project.clips[0].duration = duration;
    project.clips[0].outPoint = duration;
    return project;
}

const Rect kBounds{{0, 0}, {1920, 1080}};

std::string build(FCPXMLTimelineBuilder& builder, const OrvaneProject& project, bool movies,
                  const std::optional<CursorMetadata>& track, const std::optional<Rect>& bounds,
                  const TimelineExportSettings& settings = {}) {
    return builder
        .build(project, "/tmp/screen.mov",
               movies ? std::optional<std::filesystem::path>("/tmp/webcam.mov") : std::nullopt,
               movies ? std::optional<std::filesystem::path>("/tmp/cursor.mov") : std::nullopt, track, bounds,
               settings)
        .toXMLString();
}

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The keyframes of one parameter of the zoom clip, as "time=value" texts.
std::vector<std::string> keyframesOf(const cutlane::FCPXML& document, const std::string& paramName) {
    const cutlane::Event event = document.library()->events().front();
    const cutlane::Project p = event.projects().front();
    const auto& container = std::get<cutlane::Box<cutlane::Clip>>(p.items().front());
    for (const cutlane::AnchorItem& item : *container->anchored) {
        const auto* video = std::get_if<cutlane::Box<cutlane::Video>>(&item);
        if (video == nullptr || (*video)->name != "Zoom") continue;
        for (const cutlane::Param& param : *(*video)->adjust.transform->params) {
            if (param.name != paramName) continue;
            std::vector<std::string> out;
            for (const cutlane::Keyframe& k : *param.keyframeAnimation->keyframes) {
                out.push_back(k.time->description() + "=" + *k.value);
            }
            return out;
        }
    }
    return {};
}

TEST(FCPXMLTimelineBuilder, IdentifiersFollowTheMoviesAndContinueOnTheNextBuild) {
    FCPXMLTimelineBuilder builder(configuration());
    const std::string both = build(builder, projectOf(10), true, std::nullopt, std::nullopt);
    for (const char* piece :
         {"<format id=\"r1\" name=\"FFVideoFormat1080p50\" frameDuration=\"1/50s\"",
          "<asset id=\"r2\" name=\"Migration Test - Screen\"",
          "<asset id=\"r3\" name=\"Migration Test - Webcam\"",
          "<asset id=\"r4\" name=\"Migration Test - Cursor\"",
          "<effect id=\"r5\" name=\"Picture in Picture\"", "<effect id=\"r6\" name=\"Adjustment Clip\""}) {
        EXPECT_TRUE(contains(both, piece)) << piece;
    }
    EXPECT_EQ(builder.nextResourceId(), 7);
    const std::string second = build(builder, projectOf(10), false, std::nullopt, std::nullopt);
    EXPECT_TRUE(contains(second, "<format id=\"r7\"")) << second;
    EXPECT_TRUE(contains(second, "<asset id=\"r8\" name=\"Migration Test - Screen\""));
    EXPECT_TRUE(contains(second, "<effect id=\"r9\" name=\"Adjustment Clip\""));
    EXPECT_FALSE(contains(second, "Webcam"));
    EXPECT_FALSE(contains(second, "Cursor"));
    EXPECT_FALSE(contains(second, "asset-clip"));
}

TEST(FCPXMLTimelineBuilder, TheTimelineLengthIsWholeFrames) {
    struct Case {
        double duration;
        const char* expected;
    };
    for (const Case& c : {Case{0, "duration=\"10s\""}, Case{10.01, "duration=\"10s\""},
                          Case{2.53, "duration=\"63/25s\""}, Case{3, "duration=\"3s\""}}) {
        FCPXMLTimelineBuilder builder(configuration());
        const std::string text = build(builder, projectOf(c.duration), false, std::nullopt, std::nullopt);
        EXPECT_TRUE(contains(text, std::string("<sequence ") + c.expected)) << c.duration << "\n" << text;
    }
}

TEST(FCPXMLTimelineBuilder, ScaleAndPositionKeyframes) {
    const CursorMetadata track = FCPXMLMigrationTester::createTestCursorMetadata(10);
    {
        FCPXMLTimelineBuilder builder(configuration());
        const auto document =
            builder.build(projectOf(10), "/tmp/s.mov", std::nullopt, std::nullopt, track, kBounds, {});
        EXPECT_EQ(keyframesOf(document, "scale"),
                  (std::vector<std::string>{"3600s=0.90 0.90", "3601s=0.90 0.90", "7203/2s=1.80 1.80",
                                            "7217/2s=1.80 1.80", "3609s=0.90 0.90"}));
        const auto position = keyframesOf(document, "position");
        ASSERT_GE(position.size(), 6u);
        EXPECT_EQ(position[0], "3600s=0 0");
        EXPECT_EQ(position[1], "3601s=0 0");
        EXPECT_EQ(position.back(), "3609s=0 0");
        // The last sample at 8.5 s and the keyframe that holds it share their time.
        EXPECT_EQ(position[position.size() - 2].substr(0, 8), "7217/2s=");
        EXPECT_EQ(position[position.size() - 3].substr(0, 8), "7217/2s=");
        EXPECT_EQ(keyframesOf(document, "anchor"), std::vector<std::string>{"3600s=0 0"});
        EXPECT_EQ(keyframesOf(document, "rotation"), std::vector<std::string>{"3600s=0"});
    }
    {
        FCPXMLTimelineBuilder builder(configuration());
        const auto document =
            builder.build(projectOf(3), "/tmp/s.mov", std::nullopt, std::nullopt, std::nullopt, kBounds, {});
        EXPECT_EQ(keyframesOf(document, "scale"), std::vector<std::string>{"3600s=0.90 0.90"});
        EXPECT_EQ(keyframesOf(document, "position"), std::vector<std::string>{"3600s=0 0"});
    }
}

TEST(FCPXMLTimelineBuilder, UnusableScreenBoundsCountAsAbsent) {
    const CursorMetadata track = FCPXMLMigrationTester::createTestCursorMetadata(10);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Rect& bounds :
         {Rect{{0, 0}, {0, 1080}}, Rect{{0, 0}, {1920, 0}}, Rect{{0, 0}, {0, 0}}, Rect{{0, 0}, {-1920, 1080}},
          Rect{{0, 0}, {inf, 1080}}, Rect{{nan, 0}, {1920, 1080}}}) {
        FCPXMLTimelineBuilder builder(configuration());
        const auto document =
            builder.build(projectOf(10), "/tmp/s.mov", std::nullopt, std::nullopt, track, bounds, {});
        EXPECT_EQ(keyframesOf(document, "position"), std::vector<std::string>{"3600s=0 0"})
            << bounds.size.width << "x" << bounds.size.height;
        const std::string text = document.toXMLString();
        EXPECT_FALSE(contains(text, "inf"));
        EXPECT_FALSE(contains(text, "nan"));
    }
}

TEST(FCPXMLTimelineBuilder, NumbersWithoutWholeFramesOrPixelsAreRejected) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double duration : {inf, 1e300, 2e17}) {
        FCPXMLTimelineBuilder builder(configuration());
        EXPECT_THROW(build(builder, projectOf(duration), false, std::nullopt, std::nullopt),
                     cutlane::FCPXMLError)
            << duration;
    }
    for (const double height : {nan, inf, 1e19}) {
        auto c = configuration();
        c.resolution.height = height;
        FCPXMLTimelineBuilder builder(c);
        EXPECT_THROW(build(builder, projectOf(10), false, std::nullopt, std::nullopt), cutlane::FCPXMLError)
            << height;
    }
    try {
        FCPXMLTimelineBuilder builder(configuration());
        build(builder, projectOf(inf), false, std::nullopt, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const cutlane::FCPXMLError& error) {
        EXPECT_NE(std::string(error.what()).find("frame count of inf s"), std::string::npos) << error.what();
    }
    auto c = configuration();
    c.frameRate = 0;
    FCPXMLTimelineBuilder builder(c);
    EXPECT_THROW(build(builder, projectOf(10), false, std::nullopt, std::nullopt), cutlane::FCPXMLError);
}

TEST(FCPXMLTimelineBuilder, PictureInPictureCorners) {
    struct Case {
        WebcamPosition position;
        double scale;
        bool round;
        const char* rightTop;
        const char* leftBottom;
        const char* roundness;
    };
    for (const Case& c :
         {Case{WebcamPosition::bottomRight, 0.15, true, "0.97 0.2295", "0.82 0.03", "0.10000"},
          Case{WebcamPosition::topLeft, 0.2, false, "0.23 0.9700", "0.03 0.70", "0.00000"},
          Case{WebcamPosition::bottomCenter, 0.3, true, "0.65 0.4290", "0.35 0.03", "0.10000"}}) {
        TimelineExportSettings settings;
        settings.webcamPosition = c.position;
        settings.webcamScale = c.scale;
        settings.webcamRoundCorners = c.round;
        const auto params = FCPXMLTimelineBuilder::buildPIPParams(settings);
        ASSERT_EQ(params.size(), 4u);
        EXPECT_EQ(params[0].name, "Right Top");
        EXPECT_EQ(params[0].value, c.rightTop);
        EXPECT_EQ(params[1].value, c.leftBottom);
        EXPECT_EQ(params[2].value, c.roundness);
        EXPECT_EQ(params[3].value, "8 (Center Scale)");
    }
}

TEST(FCPXMLTimelineBuilder, AgreesWithTheApplicationsWriterAndAChangedSettingIsReported) {
    test::TempDir folder;
    const auto result =
        FCPXMLMigrationTester(FCPXMLMigrationTester::timelineBuilderWriter(configuration()), folder.path())
            .runComparison();
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.differences, std::vector<std::string>{});

    auto changed = configuration();
    changed.eventName = "Another Event";
    const auto mismatch =
        FCPXMLMigrationTester(FCPXMLMigrationTester::timelineBuilderWriter(changed), folder.path())
            .runComparison();
    EXPECT_FALSE(mismatch.passed);
    EXPECT_EQ(mismatch.differences,
              std::vector<std::string>{"fcpxml/library/event/@name: 'Screen Recording' vs 'Another Event'"});
}

}  // namespace
}  // namespace vistrel
