#include "core/timeline/FCPXMLGenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <clocale>
#include <locale>

#include "TempDir.h"
#include "TimelineTestSupport.h"
#include "core/editor/AutoZoomService.h"

namespace vistrel {
namespace {

using test::generator;
using test::project;
using test::region;
using test::withUuidTokens;
using test::xml;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::filesystem::path kScreen = "/recordings/Demo/screen.mov";
const std::filesystem::path kWebcam = "/recordings/Demo/webcam_with_mic.mov";
const std::filesystem::path kCursor = "/recordings/Demo/cursor.mov";

// MARK: - Time values and text forms

TEST(FCPXMLGeneratorTime, FormatTimeCountsWholeFramesOnTheRatesTimeBase) {
    const struct {
        std::int64_t rate;
        double seconds;
        const char* expected;
    } cases[] = {
        {30, 0, "0/30000s"},           {25, 0, "0/25s"},
        {30, 10, "300300/30000s"},     {24, 10, "240240/24000s"},
        {60, 10, "599599/60000s"},     {50, 10, "500/50s"},
        {25, 10, "250/25s"},           {25, 0.1, "3/25s"},  // 2.5 frames round away from zero
        {48, 1.5, "72/48s"},           {25, 3600, "90000/25s"},
        {24, 3600, "86400314/24000s"}, {30, 3600, "107999892/30000s"},
        {50, -0.03, "-2/50s"},         {30, std::nan(""), "0/30000s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generator(c.rate).formatTime(c.seconds), c.expected)
            << c.rate << " fps, " << c.seconds << " s";
    }
}

TEST(FCPXMLGeneratorTime, FrameDurationAndCaptionFrameCounting) {
    const struct {
        std::int64_t rate;
        const char* duration;
        double counting;
    } cases[] = {
        {24, "1001/24000s", 23.976023976023978}, {25, "1/25s", 25},
        {30, "1001/30000s", 29.97002997002997},  {50, "1/50s", 50},
        {60, "1001/60000s", 59.94005994005994},  {48, "1/48s", 48},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generator(c.rate).frameDuration(), c.duration);
        EXPECT_EQ(generator(c.rate).framesPerSecondForCounting(), c.counting);
    }
    EXPECT_THROW(generator(0), std::invalid_argument);
}

TEST(FCPXMLGeneratorTime, AudioRatesAreWrittenAsTheFormatsKilohertzNames) {
    // 44100 Hz is "44.1k": "44k" is not a rate the format knows.
    const std::pair<std::int64_t, const char*> cases[] = {
        {48000, "48k"}, {44100, "44.1k"}, {88200, "88.2k"}, {176400, "176.4k"},
        {32000, "32k"}, {96000, "96k"},   {192000, "192k"}, {22050, "22.05k"},
    };
    for (const auto& [rate, text] : cases) EXPECT_EQ(FCPXMLGenerator::audioRateText(rate), text);
}

TEST(FCPXMLGeneratorTime, ColoursAreSixDecimalsWithoutAlpha) {
    EXPECT_EQ(FCPXMLGenerator::fcpColorValue({0.09, 0.10, 0.13, 1.0}), "0.090000 0.100000 0.130000");
    EXPECT_EQ(FCPXMLGenerator::fcpColorValue({1, 0.5, 0, 0.25}), "1.000000 0.500000 0.000000");
    EXPECT_EQ(FCPXMLGenerator::fcpColorValue({std::nan(""), 0.5, 0, 1}), "0 0 0");
}

TEST(FCPXMLGeneratorTime, ValidationErrorsCarryTheirDescriptions) {
    EXPECT_STREQ(FCPXMLGenerator::ValidationError::missingRecordingFile("screen.mov").what(),
                 "Recording incomplete \xE2\x80\x94 missing file: screen.mov");
    EXPECT_STREQ(FCPXMLGenerator::ValidationError::missingElement("spine").what(),
                 "Missing required element: spine");
    EXPECT_STREQ(FCPXMLGenerator::ValidationError::invalidAttribute("clip", "lane").what(),
                 "Invalid attribute 'lane' in element 'clip'");
    EXPECT_STREQ(FCPXMLGenerator::ValidationError::invalidTimecode("1:2").what(),
                 "Invalid timecode format: 1:2");
}

TEST(FCPXMLGeneratorImage, ReadsThePixelSizeFromTheHeaderOnly) {
    test::TempDir dir;
    QImage image(3000, 2000, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "Sky Photo.png").string()), "PNG"));
    const auto size = FCPXMLGenerator::imagePixelSize(dir / "Sky Photo.png");
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (Size{3000, 2000}));

    // A PNG signature without a header chunk, a text file, a folder and a missing file.
    dir.write("broken.png", std::string("\x89PNG\r\n\x1A\n", 8) + "garbage");
    dir.write("notes.png", "just some text");
    for (const char* name : {"broken.png", "notes.png", "missing.png", ""}) {
        EXPECT_EQ(FCPXMLGenerator::imagePixelSize(dir / name), std::nullopt) << name;
    }
}

// MARK: - Document root and resources

TEST(FCPXMLGeneratorDocument, RootCarriesOnlyTheVersionAndTheTextHasNoDoctype) {
    auto g = generator();
    EXPECT_EQ(xml(g.createRootElement()), "<fcpxml version=\"1.11\"/>\n");
    const std::string text =
        g.generateTimelineXML(project("Demo", 10), kScreen, {}, {}, {}, {}, TimelineExportSettings{}, {});
    EXPECT_THAT(text, Not(HasSubstr("DOCTYPE")));
    EXPECT_THAT(text, HasSubstr("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.11\">\n"
                                "    <resources>\n        <format id=\"r1\""));
    EXPECT_THAT(text, HasSubstr("    </resources>\n    <library>\n"));
}

TEST(FCPXMLGeneratorResources, PlainRecordingHasFormatScreenAssetAndAdjustmentEffect) {
    auto g = generator(30);
    const XmlElement resources =
        g.createTimelineResourcesElement(project("Demo", 10), kScreen, {}, {}, TimelineExportSettings{});
    EXPECT_EQ(
        withUuidTokens(xml(resources)),
        "<resources>\n"
        "    <format id=\"r1\" name=\"FFVideoFormat1080p30\" frameDuration=\"1001/30000s\" width=\"1920\" "
        "height=\"1080\" colorSpace=\"1-1-1 (Rec. 709)\"/>\n"
        "    <asset id=\"r2\" name=\"Demo - Screen\" uid=\"UUID-1\" start=\"0s\" duration=\"300300/30000s\" "
        "hasVideo=\"1\" hasAudio=\"1\" audioSources=\"2\" audioChannels=\"4\" audioRate=\"48000\">\n"
        "        <media-rep kind=\"original-media\" src=\"file:///recordings/Demo/screen.mov\"/>\n"
        "    </asset>\n"
        "    <effect id=\"r3\" name=\"Adjustment Clip\" uid=\"FFAdjustmentEffect\"/>\n"
        "</resources>\n");
}

std::vector<std::pair<std::string, std::string>> idsAndNames(const XmlElement& resources) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const XmlElement* child : resources.childElements()) {
        result.emplace_back(child->attribute("id").value_or("?"), child->attribute("name").value_or("?"));
    }
    return result;
}

TEST(FCPXMLGeneratorResources, IdentifiersFollowTheFixedOrder) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    TimelineExportSettings settings;
    settings.backgroundStyle = BackgroundStyle::solidColor;
    auto g = generator(30);
    const XmlElement all = g.createTimelineResourcesElement(project("Demo", 10, {region(1, 3)}), kScreen,
                                                            kWebcam, kCursor, settings);
    EXPECT_EQ(idsAndNames(all), (Rows{{"r1", "FFVideoFormat1080p30"},
                                      {"r2", "Demo - Screen"},
                                      {"r3", "Demo - Webcam"},
                                      {"r4", "Demo - Cursor"},
                                      {"r5", "Picture in Picture"},
                                      {"r6", "Adjustment Clip"},
                                      {"r7", "Callout"},
                                      {"r8", "Custom"}}));
    const XmlElement* cursor = all.childElements()[3];
    EXPECT_EQ(cursor->attribute("hasAudio"), "0");
    EXPECT_EQ(cursor->attribute("audioSources"), std::nullopt);
    EXPECT_EQ(cursor->attribute("audioRate"), std::nullopt);
    const XmlElement* webcam = all.childElements()[2];
    EXPECT_EQ(webcam->attribute("audioSources"), "1");
    EXPECT_EQ(webcam->attribute("audioChannels"), "2");

    // The callout effect is written for any project with regions, whatever the zoom options.
    TimelineExportSettings zoomOff;
    zoomOff.includeZoomRegions = false;
    const XmlElement callout =
        g.createTimelineResourcesElement(project("Demo", 10, {region(1, 3)}), kScreen, {}, kCursor, zoomOff);
    EXPECT_EQ(idsAndNames(callout), (Rows{{"r1", "FFVideoFormat1080p30"},
                                          {"r2", "Demo - Screen"},
                                          {"r3", "Demo - Cursor"},
                                          {"r4", "Adjustment Clip"},
                                          {"r5", "Callout"}}));
}

TEST(FCPXMLGeneratorResources, FormatNameUsesTheHeightAndNominalRate) {
    auto g = generator(50, {1512, 982});
    const XmlElement resources =
        g.createTimelineResourcesElement(project("Demo", 2), kScreen, {}, {}, TimelineExportSettings{});
    const XmlElement* format = resources.firstChild("format");
    EXPECT_EQ(format->attribute("name"), "FFVideoFormat982p50");
    EXPECT_EQ(format->attribute("frameDuration"), "1/50s");
    EXPECT_EQ(format->attribute("width"), "1512");
}

TEST(FCPXMLGeneratorResources, ImageBackgroundGetsItsOwnFormatAndAsset) {
    test::TempDir dir;
    QImage image(3000, 2000, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "Sky Photo.png").string()), "PNG"));
    TimelineExportSettings settings;
    settings.backgroundStyle = BackgroundStyle::image;
    settings.backgroundImageURL = dir / "Sky Photo.png";

    auto g = generator(30);
    const XmlElement resources =
        g.createTimelineResourcesElement(project("Demo", 10), kScreen, {}, {}, settings);
    const auto children = resources.childElements();
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(xml(*children[3]),
              "<format id=\"r4\" name=\"FFVideoFormatRateUndefined\" width=\"3000\" height=\"2000\" "
              "colorSpace=\"1-13-1\"/>\n");
    EXPECT_EQ(
        withUuidTokens(xml(*children[4])),
        "<asset id=\"r5\" name=\"Sky Photo\" uid=\"UUID-1\" start=\"0s\" duration=\"0s\" hasVideo=\"1\" "
        "format=\"r4\" videoSources=\"1\">\n"
        "    <media-rep kind=\"original-media\" src=\"file://" +
            dir.path().string() + "/Sky%20Photo.png\"/>\n</asset>\n");
    const std::optional<XmlElement> clip = g.createBackgroundClip(10, settings);
    ASSERT_TRUE(clip);
    EXPECT_EQ(
        xml(*clip),
        "<video ref=\"r5\" offset=\"0s\" name=\"Background\" start=\"3600s\" duration=\"300300/30000s\">\n"
        "    <adjust-conform type=\"fill\"/>\n</video>\n");
}

TEST(FCPXMLGeneratorResources, UnreadableBackgroundImageWarnsOnceAndLeavesTheBackgroundOut) {
    test::TempDir dir;
    for (std::optional<std::filesystem::path> image :
         {std::optional<std::filesystem::path>{}, std::optional(dir / "missing.png")}) {
        TimelineExportSettings settings;
        settings.backgroundStyle = BackgroundStyle::image;
        settings.backgroundImageURL = image;
        auto g = generator(30);
        ::testing::internal::CaptureStdout();
        const std::string text =
            g.generateTimelineXML(project("Demo", 10), kScreen, {}, {}, {}, {}, settings, {});
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "⚠️ Background image missing or unreadable — exporting without a background\n");
        EXPECT_THAT(text, Not(HasSubstr("Background")));
        EXPECT_THAT(text, HasSubstr("<clip offset=\"0s\" name=\"Demo - Screen\""));
    }
}

TEST(FCPXMLGeneratorResources, EveryDocumentStartsNumberingAtR1) {
    auto g = generator(30);
    TimelineExportSettings settings;
    settings.backgroundStyle = BackgroundStyle::gradient;
    const std::string first =
        g.generateTimelineXML(project("Demo", 10), kScreen, kWebcam, {}, {}, {}, settings, {});
    const std::string second =
        g.generateTimelineXML(project("Demo", 10), kScreen, kWebcam, {}, {}, {}, settings, {});
    EXPECT_EQ(withUuidTokens(first), withUuidTokens(second));
    EXPECT_THAT(second, HasSubstr("<format id=\"r1\""));
    EXPECT_THAT(second, HasSubstr("<video ref=\"r6\" offset=\"0s\" name=\"Background\""));
}

// MARK: - Layouts

struct LaneRow {
    std::string element;
    std::string ref;
    std::string lane;
    friend bool operator==(const LaneRow&, const LaneRow&) = default;
    friend std::ostream& operator<<(std::ostream& os, const LaneRow& r) {
        return os << r.element << " ref=" << r.ref << " lane=" << r.lane;
    }
};

std::vector<LaneRow> lanes(const XmlElement& parent) {
    std::vector<LaneRow> rows;
    for (const XmlElement* child : parent.childElements()) {
        rows.push_back(
            {child->name(), child->attribute("ref").value_or(""), child->attribute("lane").value_or("")});
    }
    return rows;
}

const XmlElement& mainClip(const XmlElement& library) {
    const XmlElement* spine =
        library.firstChild("event")->firstChild("project")->firstChild("sequence")->firstChild("spine");
    return *spine->childElements().front();
}

XmlElement library(FCPXMLGenerator& g, const OrvaneProject& p, bool webcam, bool cursor,
                   const TimelineExportSettings& settings, const std::vector<TranscriptCue>& cues = {}) {
    g.createTimelineResourcesElement(p, kScreen, webcam ? std::optional(kWebcam) : std::nullopt,
                                     cursor ? std::optional(kCursor) : std::nullopt, settings);
    return g.createTimelineLibraryElement(p, webcam, cursor, {}, {}, settings, cues);
}

TEST(FCPXMLGeneratorLayout, ContainerLayoutCarriesTheAudioLanesAndCursorInsideItsVideo) {
    auto g = generator(30);
    TimelineExportSettings settings;
    settings.includeCaptions = true;
    const XmlElement lib = library(g, project("Demo", 10), true, true, settings, {{1, 1, "Hello"}});
    const XmlElement& clip = mainClip(lib);
    EXPECT_EQ(clip.name(), "clip");
    EXPECT_EQ(
        lanes(clip),
        (std::vector<LaneRow>{
            {"video", "r2", ""}, {"video", "r6", "2"}, {"asset-clip", "r3", "3"}, {"caption", "", "4"}}));
    EXPECT_EQ(
        lanes(*clip.firstChild("video")),
        (std::vector<LaneRow>{{"audio", "r2", "-1"}, {"audio", "r2", "-2"}, {"asset-clip", "r4", "1"}}));
    EXPECT_EQ(clip.childElements()[2]->firstChild("filter-video")->attribute("ref"), "r5");
    EXPECT_THAT(withUuidTokens(xml(*lib.firstChild("event"))),
                StartsWith("<event name=\"Demo Event\" uid=\"UUID-1\">\n"
                           "    <project name=\"Demo\" uid=\"UUID-2\">\n"
                           "        <sequence format=\"r1\" duration=\"300300/30000s\" tcStart=\"0s\" "
                           "tcFormat=\"NDF\" audioLayout"));
}

TEST(FCPXMLGeneratorLayout, AudioLanesFollowTheScreenMoviesAudioTracks) {
    const struct {
        FCPXMLGenerator::AudioTracks tracks;
        std::vector<LaneRow> lanes;
        const char* screenAudio;
        const char* webcamAudio;
    } cases[] = {
        {{2, 1},
         {{"audio", "r2", "-1"}, {"audio", "r2", "-2"}},
         "hasAudio=\"1\" audioSources=\"2\" audioChannels=\"4\"",
         "hasAudio=\"1\" audioSources=\"1\" audioChannels=\"2\""},
        {{1, 0},
         {{"audio", "r2", "-1"}},
         "hasAudio=\"1\" audioSources=\"1\" audioChannels=\"2\"",
         "hasAudio=\"0\">"},
        {{0, 1}, {}, "hasAudio=\"0\">", "hasAudio=\"1\" audioSources=\"1\""},
        {{3, 1},
         {{"audio", "r2", "-1"}, {"audio", "r2", "-2"}, {"audio", "r2", "-3"}},
         "audioSources=\"3\" audioChannels=\"6\"",
         "audioSources=\"1\""},
    };
    for (const auto& c : cases) {
        auto g = generator(30);
        const std::string text = g.generateTimelineXML(project("Demo", 10), kScreen, kWebcam, {}, {}, {},
                                                       TimelineExportSettings{}, {}, c.tracks);
        EXPECT_THAT(text, HasSubstr("name=\"Demo - Screen\" uid"));
        const auto line = [&](const char* name) {
            const std::size_t at = text.find(std::string("name=\"") + name + "\" uid");
            return text.substr(at, text.find('\n', at) - at);
        };
        EXPECT_THAT(line("Demo - Screen"), HasSubstr(c.screenAudio));
        EXPECT_THAT(line("Demo - Webcam"), HasSubstr(c.webcamAudio));

        g.createTimelineResourcesElement(project("Demo", 10), kScreen, kWebcam, {}, {}, c.tracks);
        const XmlElement lib =
            g.createTimelineLibraryElement(project("Demo", 10), true, false, {}, {}, {}, {}, c.tracks);
        EXPECT_EQ(lanes(*mainClip(lib).firstChild("video")), c.lanes);
    }
    auto g = generator(30);
    g.createTimelineResourcesElement(project("Demo", 10), kScreen, {}, {}, {}, {3, 1});
    const XmlElement lib =
        g.createTimelineLibraryElement(project("Demo", 10), false, false, {}, {}, {}, {}, {3, 1});
    EXPECT_EQ(xml(*mainClip(lib).firstChild("video")->childElements()[2]),
              "<audio ref=\"r2\" lane=\"-3\" offset=\"0s\" duration=\"300300/30000s\" srcID=\"3\" "
              "role=\"dialogue.dialogue-3\" srcCh=\"1, 2\"/>\n");
}

TEST(FCPXMLGeneratorLayout, OverlayLanesDependOnWhatIsPresent) {
    const struct {
        bool webcam, cursor;
        std::vector<LaneRow> rows;
    } cases[] = {
        {false, false, {{"video", "r3", "1"}}},
        {false, true, {{"asset-clip", "r3", "1"}, {"video", "r4", "2"}}},
        {true, false, {{"asset-clip", "r3", "1"}, {"video", "r5", "2"}}},
        {true, true, {{"asset-clip", "r4", "1"}, {"asset-clip", "r3", "2"}, {"video", "r6", "3"}}},
    };
    for (const auto& c : cases) {
        auto g = generator(30);
        TimelineExportSettings settings;
        settings.cursorRenderMode = CursorRenderMode::overlay;
        const XmlElement lib = library(g, project("Demo", 10), c.webcam, c.cursor, settings);
        const XmlElement& clip = mainClip(lib);
        EXPECT_EQ(clip.name(), "asset-clip");
        EXPECT_EQ(lanes(clip), c.rows) << "webcam " << c.webcam << " cursor " << c.cursor;
        EXPECT_EQ(FCPXMLGenerator::nextFreeLane(clip), static_cast<std::int64_t>(c.rows.size()) + 1);
    }
}

TEST(FCPXMLGeneratorLayout, BackgroundWrapsTheMainClipWhichMovesToLaneOneAtOneHour) {
    auto g = generator(30);
    TimelineExportSettings settings;
    settings.cursorRenderMode = CursorRenderMode::overlay;
    settings.includeZoomRegions = false;
    settings.backgroundStyle = BackgroundStyle::solidColor;
    const XmlElement lib = library(g, project("Demo", 10), false, false, settings);
    const XmlElement* spine =
        lib.firstChild("event")->firstChild("project")->firstChild("sequence")->firstChild("spine");
    EXPECT_EQ(
        xml(*spine),
        "<spine>\n"
        "    <video ref=\"r4\" offset=\"0s\" name=\"Background\" start=\"3600s\" "
        "duration=\"300300/30000s\">\n"
        "        <param name=\"Color\" key=\"9999/10008/10006/2/1/1\" value=\"0.090000 0.100000 "
        "0.130000\"/>\n"
        "        <asset-clip ref=\"r2\" name=\"Demo - Screen\" duration=\"300300/30000s\" tcFormat=\"NDF\" "
        "audioRole=\"dialogue\" offset=\"3600s\" lane=\"1\"/>\n"
        "    </video>\n"
        "</spine>\n");

    settings.backgroundStyle = BackgroundStyle::gradient;
    const std::optional<XmlElement> gradient = g.createBackgroundClip(10, settings);
    ASSERT_TRUE(gradient);
    EXPECT_EQ(xml(*gradient->childElements()[0]),
              "<param name=\"Color 1\" key=\"9999/1002966480/1002966534/2/1/1\" value=\"0.160000 0.220000 "
              "0.550000\"/>\n");
    EXPECT_EQ(xml(*gradient->childElements()[1]),
              "<param name=\"Color 2\" key=\"9999/1002966480/1002966544/2/1/1\" value=\"0.720000 0.310000 "
              "0.520000\"/>\n");
}

TEST(FCPXMLGeneratorLayout, SequenceAudioRateFollowsTheConfiguredSampleRate) {
    auto g = generator(30, {1920, 1080}, 44100);
    const std::string text = g.generateTimelineXML(project("Demo", 10), kScreen, {}, {}, {}, {}, {}, {});
    EXPECT_THAT(text, HasSubstr("audioLayout=\"stereo\" audioRate=\"44.1k\""));
    EXPECT_THAT(text, HasSubstr("audioRate=\"44100\""));
}

TEST(FCPXMLGeneratorLayout, WebcamCornersAndRoundness) {
    const struct {
        WebcamPosition position;
        const char* rightTop;
        const char* leftBottom;
    } cases[] = {
        {WebcamPosition::bottomRight, "0.97 0.2295", "0.82 0.03"},
        {WebcamPosition::bottomLeft, "0.18 0.2295", "0.03 0.03"},
        {WebcamPosition::topRight, "0.97 0.97", "0.82 0.7705"},
        {WebcamPosition::topLeft, "0.18 0.97", "0.03 0.7705"},
        {WebcamPosition::bottomCenter, "0.575 0.2295", "0.425 0.03"},
        {WebcamPosition::topCenter, "0.575 0.97", "0.425 0.7705"},
    };
    auto g = generator(30);
    for (const auto& c : cases) {
        TimelineExportSettings settings;
        settings.webcamPosition = c.position;
        settings.webcamRoundCorners = c.position != WebcamPosition::topCenter;
        const XmlElement clip = g.createTimelineWebcamClip("r3", "r5", "Demo - Webcam", 10, settings, 3);
        const auto params = clip.firstChild("filter-video")->childElements();
        ASSERT_EQ(params.size(), 4u);
        EXPECT_EQ(params[0]->attribute("value"), c.rightTop) << rawValue(c.position);
        EXPECT_EQ(params[1]->attribute("value"), c.leftBottom) << rawValue(c.position);
        EXPECT_EQ(params[2]->attribute("value"), settings.webcamRoundCorners ? "0.10000" : "0.00000");
        EXPECT_EQ(params[3]->attribute("value"), "8 (Center Scale)");
    }
}

// MARK: - Zoom

std::vector<std::string> keyframes(const XmlElement& param) {
    std::vector<std::string> rows;
    const XmlElement* animation = param.firstChild("keyframeAnimation");
    if (animation == nullptr) return {"value=" + param.attribute("value").value_or("?")};
    for (const XmlElement* k : animation->childElements()) {
        rows.push_back(k->attribute("time").value_or("?") + " " + k->attribute("value").value_or("?"));
    }
    return rows;
}

const XmlElement& transformParam(const XmlElement& zoomClip, std::string_view name) {
    for (const XmlElement* param : zoomClip.firstChild("adjust-transform")->childElements()) {
        if (param->attribute("name") == name) return *param;
    }
    throw std::runtime_error("no param " + std::string(name));
}

using Rows = std::vector<std::string>;

TEST(FCPXMLGeneratorZoom, TransformWithoutRegionsZoomsOverTheMiddleOfTheTimeline) {
    auto g = generator(30);
    const TimelineExportSettings settings;
    const XmlElement clip = g.createUnifiedTransformZoomClip({}, "r3", 2, {}, {}, settings, 10);
    EXPECT_THAT(xml(clip),
                StartsWith("<video ref=\"r3\" lane=\"2\" offset=\"0/30000s\" name=\"Zoom\" start=\"3600s\" "
                           "duration=\"300300/30000s\" role=\"adjustments.adjustments-1\">\n"));
    EXPECT_EQ(keyframes(transformParam(clip, "scale")),
              (Rows{"3600.00s 0.90 0.90", "3601.00s 0.90 0.90", "3601.50s 1.80 1.80", "3608.50s 1.80 1.80",
                    "3609.00s 0.90 0.90"}));
    EXPECT_EQ(keyframes(transformParam(clip, "position")), (Rows{"value=0 0"}));
    EXPECT_EQ(keyframes(transformParam(clip, "anchor")), (Rows{"3600s 0 0"}));
    EXPECT_EQ(keyframes(transformParam(clip, "rotation")), (Rows{"3600s 0"}));
    EXPECT_THAT(xml(clip), HasSubstr("<keyframe time=\"3600s\" value=\"0\" curve=\"linear\"/>"));

    const XmlElement shortClip = g.createUnifiedTransformZoomClip({}, "r3", 2, {}, {}, settings, 3);
    EXPECT_EQ(keyframes(transformParam(shortClip, "scale")), (Rows{"3600.00s 1.80 1.80"}));
}

TEST(FCPXMLGeneratorZoom, OneRegionRampsInHoldsAndRampsOut) {
    auto g = generator(30);
    const XmlElement clip = g.createUnifiedTransformZoomClip({region(2, 6, 2.0, {0.25, 0.75})}, "r3", 2, {},
                                                             Rect{{0, 0}, {1920, 1080}}, {}, 10);
    EXPECT_EQ(keyframes(transformParam(clip, "scale")),
              (Rows{"3600.00s 0.90 0.90", "3602.00s 0.90 0.90", "3602.30s 1.80 1.80", "3605.70s 1.80 1.80",
                    "3606.00s 0.90 0.90", "3610.00s 0.90 0.90"}));
    EXPECT_EQ(keyframes(transformParam(clip, "position")),
              (Rows{"3600.00s 0 0", "3602.00s 0 0", "3602.30s 36 -20", "3602.80s 36 -20", "3603.30s 36 -20",
                    "3603.80s 36 -20", "3604.30s 36 -20", "3604.80s 36 -20", "3605.30s 36 -20",
                    "3605.70s 36 -20", "3606.00s 0 0", "3610.00s 0 0"}));
}

TEST(FCPXMLGeneratorZoom, TrimmingDropsTinyRegionsAndMergesOverlaps) {
    const auto trimmed = FCPXMLGenerator::trimmedRegionsForClip(
        {region(2.5, 5, 2.5, {0.9, 0.9}, 0.2, 0.2), region(7, 7.04), region(1, 3, 1.5, {0.1, 0.1}, 0.3, 0.4)},
        0, 10);
    ASSERT_EQ(trimmed.size(), 1u);
    EXPECT_EQ(trimmed[0].startTime, 1);
    EXPECT_EQ(trimmed[0].endTime, 5);
    EXPECT_EQ(trimmed[0].zoomLevel, 2.5);
    EXPECT_EQ(trimmed[0].targetCenter, (Point{0.1, 0.1}));
    EXPECT_EQ(trimmed[0].zoomInDuration, 0.3);
    EXPECT_EQ(trimmed[0].zoomOutDuration, 0.4);

    // Ramps are limited to half the trimmed length; the window cuts the region.
    const auto cut = FCPXMLGenerator::trimmedRegionsForClip({region(-1, 0.5, 2, {}, 1, 1)}, 0, 10);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].startTime, 0);
    EXPECT_EQ(cut[0].zoomInDuration, 0.25);
}

TEST(FCPXMLGeneratorZoom, LevelsBelowOneCountAsOneAndShortHoldsLoseTheirHoldKeyframe) {
    auto g = generator(30);
    const XmlElement weak = g.createUnifiedTransformZoomClip({region(2, 6, 0.8, {0.25, 0.75})}, "r3", 2, {},
                                                             Rect{{0, 0}, {1920, 1080}}, {}, 10);
    const Rows scale = keyframes(transformParam(weak, "scale"));
    EXPECT_EQ(scale[2], "3602.30s 0.90 0.90");
    EXPECT_EQ(keyframes(transformParam(weak, "position"))[2], "3602.30s 0 -0");

    // Ramps of 0.3 s on a 0.6 s region leave no hold; a region ending at D needs no closing key.
    const XmlElement tight = g.createUnifiedTransformZoomClip({region(9.4, 10, 2.0)}, "r3", 2, {}, {},
                                                              TimelineExportSettings{}, 10);
    EXPECT_EQ(keyframes(transformParam(tight, "scale")),
              (Rows{"3600.00s 0.90 0.90", "3609.40s 0.90 0.90", "3609.70s 1.80 1.80", "3610.00s 0.90 0.90"}));
}

TEST(FCPXMLGeneratorZoom, PositionFollowsTheCursorWhenTrackAndBoundsAreKnown) {
    auto g = generator(50, {2000, 1000});
    // The cursor rests at the right edge, vertically centred, of a 1000 × 500 recording that
    // starts at (100, 200) in screen points.
    const CursorMetadata track = test::stillCursor({1100, 450}, 10);
    const Rect bounds{{100, 200}, {1000, 500}};
    const XmlElement clip =
        g.createUnifiedTransformZoomClip({}, "r3", 2, track, bounds, TimelineExportSettings{}, 4);
    // J = 2 × 0.9 − 1 = 0.8; the screen fills the 2:1 frame, 200 units wide: x = −0.8 × 0.5 ×
    // 200 = −80; samples every 0.5 s.
    EXPECT_EQ(keyframes(transformParam(clip, "position")),
              (Rows{"3600s 0 0", "3601.0s 0 0", "3601.5s -80 -0", "3602.0s -80 -0", "3602.5s -80 -0",
                    "3602.5s -80 -0", "3603.0s 0 0"}));
    // In a 16:9 frame the 2:1 screen is fitted to the frame's width, 177.8 units: the right edge
    // lies 88.9 units from the centre, x = −0.8 × 88.9 = −71.
    const XmlElement fitted =
        generator(50).createUnifiedTransformZoomClip({}, "r3", 2, track, bounds, TimelineExportSettings{}, 4);
    EXPECT_EQ(keyframes(transformParam(fitted, "position"))[2], "3601.5s -71 -0");
    // Without bounds the cursor is not followed.
    const XmlElement unbound =
        g.createUnifiedTransformZoomClip({}, "r3", 2, track, {}, TimelineExportSettings{}, 4);
    EXPECT_EQ(keyframes(transformParam(unbound, "position")), (Rows{"value=0 0"}));
}

// Final Cut fits the screen clip into the frame: the screen movie's shape decides where it lies,
// else the recording bounds'; without either it fills the frame.
TEST(FCPXMLGeneratorZoom, TheScreenClipAreaIsTheScreenFittedIntoTheFrame) {
    const struct {
        const char* label;
        std::optional<Size> movie;
        std::optional<Rect> bounds;
        Rect expected;
    } cases[] = {
        {"the movie's shape", Size{640, 540}, Rect{{0, 0}, {1920, 1080}}, {{320, 0}, {1280, 1080}}},
        {"the bounds' shape", {}, Rect{{1920, 0}, {2560, 1080}}, {{0, 135}, {1920, 810}}},
        {"bounds of no area", {}, Rect{{0, 0}, {0, 1080}}, {{0, 0}, {1920, 1080}}},
        {"nothing known", {}, {}, {{0, 0}, {1920, 1080}}},
    };
    for (const auto& c : cases) {
        FCPXMLGenerator::Configuration configuration;
        configuration.screenSize = c.movie;
        EXPECT_EQ(FCPXMLGenerator(configuration).screenClipArea(c.bounds), c.expected) << c.label;
    }
}

// The export window's automatic zoom on a recording of the 1280 × 720 monitor to the right of
// the 1920 × 1080 primary: a click on the recorded monitor at 2 s and one on the primary at
// 8.83 s. Only the first reaches the timeline's zoom clips.
TEST(FCPXMLGeneratorZoom, AClickOnAMonitorNotRecordedMakesNoZoomClip) {
    const Rect recorded{{1920, 360}, {1280, 720}};
    CursorMetadata track;
    const auto add = [&](double t, Point p, bool clicking = false) {
        CursorMetadata::CursorFrame frame;
        frame.timestamp = t;
        frame.position = p;
        frame.isClicking = clicking;
        track.frames.push_back(frame);
    };
    add(0, {2560, 720});
    add(2.0, {2560, 720}, true);
    add(2.01, {2560, 720});
    for (int i = 0; i <= 55; ++i) add(3.0 + 0.1 * i, {2560 - 1600 * i / 55.0, 720 - 180 * i / 55.0});
    add(8.83, {960, 540}, true);
    add(8.84, {960, 540});
    add(12, {960, 540});

    AutoZoomService::Configuration zoom;  // the export window's values with the default options
    zoom.zoomLevel = 2.0;
    zoom.zoomDuration = 0.4;
    zoom.holdDuration = 1.5;
    zoom.edgePadding = 0.15;
    zoom.minTimeBetweenZooms = 0.5;
    zoom.useInteractionClassification = true;
    const std::vector<ZoomRegion> regions = AutoZoomService(zoom).generateZoomRegions(track, recorded);

    auto g = generator(30);
    const XmlElement transform =
        g.createUnifiedTransformZoomClip(regions, "r3", 2, track, recorded, TimelineExportSettings{}, 12);
    EXPECT_EQ(keyframes(transformParam(transform, "scale")),
              (Rows{"3600.00s 0.90 0.90", "3602.00s 0.90 0.90", "3602.40s 1.80 1.80", "3603.90s 1.80 1.80",
                    "3604.30s 0.90 0.90", "3612.00s 0.90 0.90"}));

    TimelineExportSettings callout;
    callout.zoomEffectType = ZoomEffectType::callout;
    const XmlElement calloutClip =
        g.createUnifiedCalloutClip(regions, "r3", "r4", 2, track, recorded, callout);
    EXPECT_EQ(calloutClip.attribute("offset"), g.formatTime(2));
    EXPECT_EQ(calloutClip.attribute("duration"), g.formatTime(2.3));
}

const XmlElement* calloutParamNamed(const XmlElement& clip, std::string_view name) {
    for (const XmlElement* param : clip.firstChild("filter-video")->childElements()) {
        if (param->attribute("name") == name) return param;
    }
    return nullptr;
}

TEST(FCPXMLGeneratorZoom, CalloutCarriesTheOptionsAndSpansToTheLatestRegionEnd) {
    auto g = generator(30);
    TimelineExportSettings settings;
    settings.zoomEffectType = ZoomEffectType::callout;
    // The region that starts last ends first: the clip still lasts until 10 s.
    const XmlElement clip =
        g.createUnifiedCalloutClip({region(2, 3), region(1, 10)}, "r3", "r4", 2, {}, {}, settings);
    EXPECT_EQ(clip.attribute("offset"), g.formatTime(1));
    EXPECT_EQ(clip.attribute("duration"), g.formatTime(9));
    EXPECT_EQ(clip.firstChild("filter-video")->attribute("ref"), "r4");
    EXPECT_EQ(calloutParamNamed(clip, "Inset Scale")->attribute("value"), "200");
    EXPECT_EQ(calloutParamNamed(clip, "BG Original Blur")->attribute("value"), "0.0700");
    EXPECT_EQ(calloutParamNamed(clip, "BG Color Mix")->attribute("value"), "0.9800");
    EXPECT_EQ(xml(*calloutParamNamed(clip, "Callout Origin")),
              "<param name=\"Callout Origin\" key=\"9999/3191888958/3191889159/3/3296715290/2\" value=\"0.5 "
              "0.5\"/>\n");
    std::vector<std::string> names;
    for (const XmlElement* p : clip.firstChild("filter-video")->childElements())
        names.push_back(*p->attribute("name"));
    EXPECT_EQ(names, (Rows{"Edit Slices", "Right Top", "Left Bottom", "Scale Method", "Callout Origin",
                           "Input Points", "Inset Scale", "Roundness", "BG Original Blur", "BG Original Mix",
                           "BG Color Mix"}));

    // Percentages round to the nearest whole number: 2.3 × 100 is 229.99999999999997.
    for (const auto& [level, text] : {std::pair{2.3, "230"}, {1.25, "125"}, {2.999, "300"}}) {
        settings.zoomLevel = level;
        const XmlElement c = g.createUnifiedCalloutClip({region(1, 2)}, "r3", "r4", 2, {}, {}, settings);
        EXPECT_EQ(calloutParamNamed(c, "Inset Scale")->attribute("value"), text) << level;
    }
}

TEST(FCPXMLGeneratorZoom, CalloutOriginFollowsTheCursorWithinTheAllowedRange) {
    auto g = generator(25);
    const CursorMetadata corner = test::stillCursor({0, 0}, 3);  // the recording's bottom-left corner
    const Rect bounds{{0, 0}, {1920, 1080}};
    TimelineExportSettings settings;
    settings.allowBlackBorders = false;
    const XmlElement limited = g.createUnifiedCursorKeyframes(1, 1, 3600, corner, bounds, settings);
    // Samples every 10 frames (0.4 s) and the end, timed from the clip's media start: 0, 0.4,
    // 0.8, 1.0.
    EXPECT_EQ(keyframes(limited), (Rows{"90000/25s 0.1000 0.1000", "90010/25s 0.1000 0.1000",
                                        "90020/25s 0.1000 0.1000", "90025/25s 0.1000 0.1000"}));
    settings.allowBlackBorders = true;
    const XmlElement free = g.createUnifiedCursorKeyframes(1, 1, 3600, corner, bounds, settings);
    EXPECT_EQ(keyframes(free).front(), "90000/25s 0.0000 0.0000");
    // A zero-length clip has one sample, written as a plain value.
    EXPECT_EQ(keyframes(g.createUnifiedCursorKeyframes(1, 0, 3600, corner, bounds, settings)),
              (Rows{"value=0.0000 0.0000"}));
    EXPECT_EQ(
        keyframes(g.createUnifiedCursorKeyframes(1, 1, 3600, corner, Rect{{0, 0}, {0, 1080}}, settings)),
        (Rows{"value=0.5 0.5"}));
}

TEST(FCPXMLGeneratorZoom, ZoomClipPresenceFollowsTheOptions) {
    const struct {
        ZoomEffectType type;
        bool include;
        bool regions;
        bool expected;
    } cases[] = {
        {ZoomEffectType::transform, true, false, true},  {ZoomEffectType::transform, true, true, true},
        {ZoomEffectType::callout, true, false, false},   {ZoomEffectType::callout, true, true, true},
        {ZoomEffectType::transform, false, true, false}, {ZoomEffectType::callout, false, true, false},
    };
    for (const auto& c : cases) {
        auto g = generator(30);
        TimelineExportSettings settings;
        settings.zoomEffectType = c.type;
        settings.includeZoomRegions = c.include;
        const auto regions = c.regions ? std::vector<ZoomRegion>{region(1, 3)} : std::vector<ZoomRegion>{};
        const XmlElement lib = library(g, project("Demo", 10, regions), false, false, settings);
        const bool hasZoom = mainClip(lib).childElements().size() > 1;
        EXPECT_EQ(hasZoom, c.expected)
            << rawValue(c.type) << " include " << c.include << " regions " << c.regions;
    }
}

// MARK: - Captions

std::vector<std::string> captionRows(const XmlElement& parent) {
    std::vector<std::string> rows;
    for (const XmlElement* child : parent.childElements()) {
        if (child->name() != "caption") continue;
        rows.push_back(*child->attribute("lane") + " " + *child->attribute("offset") + " " +
                       *child->attribute("duration") + " " + *child->attribute("name") + " " +
                       *child->firstChild("text")->firstChild("text-style")->attribute("ref"));
    }
    return rows;
}

TEST(FCPXMLGeneratorCaptions, CaptionElementHasItsTextAndOwnStyle) {
    auto g = generator(30);
    TimelineExportSettings settings;
    settings.includeCaptions = true;
    settings.captionLocale = "en_US";
    XmlElement parent("clip");
    g.appendCaptions(parent, {{1.0, 2.0, "  Hello there\n"}}, 10, settings);
    EXPECT_EQ(xml(parent),
              "<clip>\n"
              "    <caption lane=\"1\" offset=\"30030/30000s\" name=\"Hello there\" start=\"3600s\" "
              "duration=\"60060/30000s\" role=\"iTT?captionFormat=ITT.en-US\">\n"
              "        <text placement=\"bottom\">\n"
              "            <text-style ref=\"ts1\">Hello there</text-style>\n"
              "        </text>\n"
              "        <text-style-def id=\"ts1\">\n"
              "            <text-style font=\".AppleSystemUIFont\" fontSize=\"13\" fontFace=\"Regular\" "
              "fontColor=\"1 1 1 1\" backgroundColor=\"0 0 0 1\"/>\n"
              "        </text-style-def>\n"
              "    </caption>\n"
              "</clip>\n");

    settings.captionLocale = " \t ";
    XmlElement blank("clip");
    g.appendCaptions(blank, {{0, 1, "Hi"}}, 10, settings);
    EXPECT_EQ(blank.firstChild("caption")->attribute("role"), "iTT?captionFormat=ITT.en");
}

TEST(FCPXMLGeneratorCaptions, OverlappingCuesClimbLanesAndReuseFreedOnes) {
    auto g = generator(25);
    TimelineExportSettings settings;
    settings.includeCaptions = true;
    XmlElement parent("clip");
    parent.appendChild(XmlElement("video")).setAttribute("lane", "2");
    parent.appendChild(XmlElement("video")).setAttribute("lane", "1");
    g.appendCaptions(parent,
                     {{2.5, 1.5, "third"}, {0, 2, "first"}, {1, 2, "second"}, {5, 1, "  "}, {6, 1, "last"}},
                     10, settings);
    // The third starts at frame 63 (62.5 rounded away from zero), after the first ended (50).
    EXPECT_EQ(captionRows(parent), (Rows{"3 0/25s 50/25s first ts1", "4 25/25s 50/25s second ts2",
                                         "3 63/25s 37/25s third ts3", "3 150/25s 25/25s last ts4"}));
}

TEST(FCPXMLGeneratorCaptions, CuesAreClampedToTheTimeline) {
    auto g = generator(30);
    TimelineExportSettings settings;
    settings.includeCaptions = true;
    XmlElement parent("clip");
    g.appendCaptions(parent,
                     {{9.99, 5, "end"},
                      {10.5, 1, "after"},
                      {-1, 1.5, "before"},
                      {3, -2, "negative"},
                      {4, 1, "\x01\x02"},
                      {5, 1, "bell\x07 rings"}},
                     10, settings);
    const double f = 29.97002997002997;
    const auto t = [&](int frames) { return g.formatTime(frames / f); };
    EXPECT_EQ(
        captionRows(parent),
        (Rows{"1 " + t(0) + " " + t(15) + " before ts1", "1 " + t(90) + " " + t(1) + " negative ts2",
              "1 " + t(150) + " " + t(30) + " bell rings ts3", "1 " + t(299) + " " + t(1) + " end ts4"}));
    EXPECT_EQ(t(299), "299299/30000s");

    XmlElement none("clip");
    g.appendCaptions(none, {}, 10, settings);
    g.appendCaptions(none, {{0, 1, "short"}}, 0.01, settings);
    settings.includeCaptions = false;
    g.appendCaptions(none, {{0, 1, "off"}}, 10, settings);
    EXPECT_TRUE(none.children().empty());
}

TEST(FCPXMLGeneratorCaptions, NextFreeLaneLooksAtDirectChildrenOnly) {
    const struct {
        std::vector<std::string> lanes;
        std::int64_t expected;
    } cases[] = {
        {{}, 1},    {{"-1", "-2"}, 1},          {{"1", "3", "+2"}, 4},
        {{"0"}, 1}, {{"x", "2.5", "", "2"}, 3}, {{"99999999999999999999"}, 1},
    };
    for (const auto& c : cases) {
        XmlElement parent("clip");
        for (const std::string& lane : c.lanes)
            parent.appendChild(XmlElement("video")).setAttribute("lane", lane);
        XmlElement nested("video");
        nested.appendChild(XmlElement("audio")).setAttribute("lane", "7");
        parent.appendChild(std::move(nested));
        EXPECT_EQ(FCPXMLGenerator::nextFreeLane(parent), c.expected) << ::testing::PrintToString(c.lanes);
    }
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

// The document's numbers never follow the process locale (a German locale writes "0,5").
TEST(FCPXMLGeneratorLocale, NumbersAreTheSameUnderAGermanLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    std::locale::global(std::locale(""));
    auto g = generator(24);
    TimelineExportSettings settings;
    settings.zoomEffectType = ZoomEffectType::callout;
    settings.backgroundStyle = BackgroundStyle::solidColor;
    settings.webcamPosition = WebcamPosition::bottomCenter;
    const std::string text = g.generateTimelineXML(test::project("Demo", 12345.5, {test::region(1, 2)}),
                                                   kScreen, kWebcam, {}, {}, {}, settings, {});
    std::setlocale(LC_ALL, previous.c_str());
    std::locale::global(std::locale::classic());
    EXPECT_THAT(text, HasSubstr("value=\"0.0700\""));
    EXPECT_THAT(text, HasSubstr("value=\"0.090000 0.100000 0.130000\""));
    EXPECT_THAT(text, HasSubstr("value=\"0.575 0.2295\""));
    EXPECT_THAT(text, HasSubstr("duration=\"296291996/24000s\""));
    EXPECT_THAT(text, Not(HasSubstr("0,")));
    EXPECT_THAT(text, Not(HasSubstr("296.296")));
}

}  // namespace
}  // namespace vistrel
