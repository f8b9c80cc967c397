#include <cmath>

#include <gtest/gtest.h>

#include "views/export/ExportSettingsState.h"

namespace vistrel {
namespace {

TEST(ExportSettingsStateTest, TextsOfDurationsResolutionsAndPercentages) {
    EXPECT_EQ(formatDuration(75), "01:15");
    EXPECT_EQ(formatDuration(5), "00:05");
    EXPECT_EQ(formatDuration(3725), "62:05");
    EXPECT_EQ(formatDuration(0), "00:00");
    EXPECT_EQ(formatDuration(4.72), "00:04");  // as the recordings list: whole seconds
    EXPECT_EQ(formatDuration(59.9), "00:59");
    EXPECT_EQ(formatDuration(NAN), "0:00");
    EXPECT_EQ(formatDuration(-3), "0:00");

    EXPECT_EQ(formatResolution({1920, 1080}), "1920x1080");
    EXPECT_EQ(formatResolution({1919.9, 1080.7}), "1919x1080");  // fractions dropped, not rounded
    EXPECT_EQ(formatResolution({0, 1080}), "...");
    EXPECT_EQ(formatResolution({}), "...");

    EXPECT_EQ(gifProgressText(0.42), "Exporting GIF… 42%");
    EXPECT_EQ(cursorScaleText(1.5), "1.5x");
    EXPECT_EQ(cursorScaleText(3), "3.0x");
}

TEST(ExportSettingsStateTest, EnumerationsKeepTheirTextsAndOrder) {
    EXPECT_EQ(rawValue(ExportSettingsTab::background), "Background");
    EXPECT_EQ(allCases<ExportQualityPreset>().size(), 3u);
    EXPECT_EQ(rawValue(ExportQualityPreset::max), "Max");
    EXPECT_EQ(fromRawValue<ExportQualityPreset>("max"), std::nullopt);
    EXPECT_EQ(fromRawValue<ExportSettingsTab>("Captions"), ExportSettingsTab::captions);
    EXPECT_EQ(rawValue(CaptionLanguage::portugueseBR), "pt-BR");
    EXPECT_EQ(displayName(CaptionLanguage::german), "Deutsch");
    // A stored locale that no case has shows English (US) and is not changed by reading it.
    EXPECT_EQ(captionLanguage("en-AU"), CaptionLanguage::englishUS);
    EXPECT_EQ(captionLanguage("de-DE"), CaptionLanguage::german);
    EXPECT_EQ(qualityDescription(ExportQualityPreset::social), "1080p, 30fps — standard for most platforms");
}

TEST(ExportSettingsStateTest, PresetsGiveTheTimelineConfiguration) {
    struct Case {
        ExportQualityPreset preset;
        Size size;
        std::int64_t fps;
    };
    const Size movie{1366, 768};
    for (const Case& c :
         {Case{ExportQualityPreset::web, {1280, 720}, 30},
          Case{ExportQualityPreset::social, {1920, 1080}, 30}, Case{ExportQualityPreset::max, movie, 50}}) {
        const auto configuration = exportConfiguration(c.preset, movie);
        EXPECT_EQ(configuration.resolution.width, c.size.width) << rawValue(c.preset);
        EXPECT_EQ(configuration.resolution.height, c.size.height);
        EXPECT_EQ(configuration.frameRate, c.fps);
        EXPECT_EQ(configuration.format, ExportService::ExportFormat::prores422HQ);
        EXPECT_EQ(configuration.bitrate, 10'000'000);
        EXPECT_TRUE(configuration.includeFCPXML);
        EXPECT_TRUE(configuration.separateTracks);
    }
    TimelineExportSettings settings;
    settings.zoomLevel = 2.5;
    settings.smartZoom = false;
    settings.zoomOutFreeze = false;
    const auto zoom = autoZoomConfiguration(settings);
    EXPECT_EQ(zoom.zoomLevel, 2.5);
    EXPECT_FALSE(zoom.useInteractionClassification);
    EXPECT_FALSE(zoom.zoomOutFreeze);
    EXPECT_EQ(zoom.holdDuration, 1.5);
    EXPECT_EQ(zoom.edgePadding, 0.15);
    EXPECT_FALSE(zoom.includeDwellZooms);

    EXPECT_EQ(gifOutputURL("/r/Recording_2025-03-01T10-00-00Z"),
              "/r/Recording_2025-03-01T10-00-00Z/Recording_2025-03-01T10-00-00Z.gif");
    EXPECT_EQ(gifOutputURL("/r/My Demo.v2/"), "/r/My Demo.v2/My Demo.v2.gif");  // extension-like suffix kept
}

CursorMetadata trackAt(std::vector<Point> points) {
    CursorMetadata track;
    double t = 0;
    for (Point p : points) {
        CursorMetadata::CursorFrame frame;
        frame.timestamp = t += 0.1;
        frame.position = p;
        track.frames.push_back(frame);
    }
    return track;
}

bool finiteAndNonEmpty(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && r.size.width > 0 && r.size.height > 0;
}

TEST(ExportSettingsStateTest, TheCaptionsTabSaysWhatSpeechRecognitionLacks) {
    struct Case {
        bool authorized, installed;
        CaptionSpeechStatus status;
    };
    const Case cases[] = {{true, true, CaptionSpeechStatus::allowed},
                          {true, false, CaptionSpeechStatus::modelMissing},
                          {false, true, CaptionSpeechStatus::permissionRequired},
                          {false, false, CaptionSpeechStatus::permissionRequired}};
    for (const auto& c : cases) {
        ExportSettingsState state;
        state.speechAuthorized = c.authorized;
        state.speechModelInstalled = c.installed;
        EXPECT_EQ(captionSpeechStatus(state), c.status) << c.authorized << c.installed;
    }

    const platform::SpeechModelLocation installed{"/usr/share/pocketsphinx/model/en-gb", false};
    EXPECT_EQ(
        speechModelMissingText("en-GB", installed),
        "The speech model for English (UK) is missing. Install it in /usr/share/pocketsphinx/model/en-gb, "
        "or set VISTREL_SPEECH_MODEL_DIR to the folder that holds your speech models.");
    EXPECT_EQ(speechModelMissingText("de-DE", {"/srv/speech/de-de", true}),
              "The speech model for Deutsch is missing. Install it in /srv/speech/de-de (in the folder "
              "VISTREL_SPEECH_MODEL_DIR names).");
    // A language the picker does not offer is named by its identifier.
    EXPECT_EQ(speechModelMissingText("en-AU", {"/usr/share/pocketsphinx/model/en-au", false}),
              "The speech model for en-AU is missing. Install it in /usr/share/pocketsphinx/model/en-au, "
              "or set VISTREL_SPEECH_MODEL_DIR to the folder that holds your speech models.");
}

TEST(ExportSettingsStateTest, InferScreenBoundsOnTracksAndScreens) {
    const std::vector<Rect> screens = {{{0, 0}, {1920, 1080}}, {{1920, 0}, {1280, 1024}}};
    struct Case {
        const char* name;
        std::vector<Point> points;
        Size video;
        std::vector<Rect> screens;
        Rect expected;
    };
    const Case cases[] = {
        {"empty track: the video's size", {}, {1920, 1080}, screens, {{0, 0}, {1920, 1080}}},
        {"inside the first screen", {{100, 100}, {1800, 900}}, {1920, 1080}, screens, screens[0]},
        {"within 50 points outside the first", {{-40, -30}, {1960, 1120}}, {1920, 1080}, screens, screens[0]},
        {"on the second screen", {{2000, 100}, {3000, 900}}, {1280, 1024}, screens, screens[1]},
        {"no screen: box grown 10 % to the video's aspect",
         {{0, 0}, {1000, 500}},
         {1920, 1080},
         {},
         {{-50, -59.375}, {1100, 618.75}}},
        {"narrow box keeps its height",
         {{0, 0}, {100, 500}},
         {1920, 1080},
         {},
         {{50 - 550 * 16.0 / 9 / 2, -25}, {550 * 16.0 / 9, 550}}},
        // Faults mended: these gave an empty or non-finite rectangle.
        {"a point, no screen: the video's size around it",
         {{300, 300}, {300, 300}},
         {1920, 1080},
         {},
         {{-660, -240}, {1920, 1080}}},
        {"video of height 0, empty track", {}, {1920, 0}, screens, screens[0]},
        {"video of height 0, a line off-screen", {{5000, 10}, {6000, 10}}, {1920, 0}, screens, screens[0]},
        {"nothing usable at all", {}, {0, 0}, {}, {{0, 0}, {1, 1}}},
        {"only non-finite samples", {{NAN, 3}, {INFINITY, 4}}, {640, 480}, screens, {{0, 0}, {640, 480}}},
    };
    for (const Case& c : cases) {
        const Rect r = inferScreenBounds(trackAt(c.points), c.video, c.screens);
        EXPECT_TRUE(finiteAndNonEmpty(r)) << c.name;
        EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-6) << c.name;
        EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-6) << c.name;
        EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-6) << c.name;
        EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-6) << c.name;
    }
    // A horizontal line with no screen takes the video's aspect.
    const Rect line = inferScreenBounds(trackAt({{0, 100}, {1600, 100}}), {1600, 900}, {});
    EXPECT_NEAR(line.size.width, 1760, 1e-6);
    EXPECT_NEAR(line.size.height, 990, 1e-6);
    EXPECT_NEAR(line.origin.y + line.size.height / 2, 100, 1e-6);
}

TEST(ExportSettingsStateTest, EachBarShowsTheRowOfItsState) {
    ExportSettingsState s;
    EXPECT_EQ(gifBarRow(s), BarRow::idle);
    EXPECT_EQ(quickExportRow(s), BarRow::idle);
    EXPECT_EQ(timelineBarRow(s), BarRow::idle);
    s.gifErrorMessage = "Could not create the GIF file.";
    EXPECT_EQ(gifBarRow(s), BarRow::failed);
    s.gifExportResultURL = "/a.gif";
    EXPECT_EQ(gifBarRow(s), BarRow::finished);  // a result outranks an error
    s.isExportingGIF = true;
    EXPECT_EQ(gifBarRow(s), BarRow::running);

    s.quickErrorMessage = "x";
    EXPECT_EQ(quickExportRow(s), BarRow::failed);
    s.quickExportResultURL = "/a.mp4";
    EXPECT_EQ(quickExportRow(s), BarRow::finished);
    s.isQuickExporting = true;
    EXPECT_EQ(quickExportRow(s), BarRow::running);

    s.errorMessage = "Could not determine video duration";
    EXPECT_EQ(timelineBarRow(s), BarRow::failed);
    s.exportResult = ExportService::TimelineExportResult{};
    EXPECT_EQ(timelineBarRow(s), BarRow::finished);
    s.isExporting = true;
    EXPECT_EQ(timelineBarRow(s), BarRow::running);

    // Start rules: a timeline run blocks both others, a GIF run blocks the quick export only.
    ExportSettingsState rules;
    EXPECT_TRUE(canStartGIFExport(rules));
    EXPECT_TRUE(canStartQuickExport(rules));
    rules.isExportingGIF = true;
    EXPECT_TRUE(canStartGIFExport(rules) || rules.isExportingGIF);
    EXPECT_FALSE(canStartQuickExport(rules));
    rules.isExportingGIF = false;
    rules.isQuickExporting = true;
    EXPECT_TRUE(canStartGIFExport(rules));
    rules.isExporting = true;
    EXPECT_FALSE(canStartGIFExport(rules));
    EXPECT_FALSE(canStartQuickExport(rules));
}

TEST(ExportSettingsStateTest, ChipsFollowTheRecordingAndTheOptions) {
    ExportSettingsState s;
    auto labels = [](const ExportSettingsState& state) {
        std::vector<std::string> out;
        for (const auto& chip : filterChips(state)) out.push_back(chip.label + (chip.isEnabled ? "•" : ""));
        return out;
    };
    EXPECT_EQ(labels(s), (std::vector<std::string>{"Zoom•", "Background", "Captions", "Max•"}));
    s.hasWebcam = true;
    s.hasCursorMetadata = true;
    s.qualityPreset = ExportQualityPreset::web;
    s.settings.includeCursorVideo = false;
    s.settings.backgroundStyle = BackgroundStyle::gradient;
    s.settings.includeCaptions = true;
    EXPECT_EQ(labels(s),
              (std::vector<std::string>{"Webcam•", "Cursor", "Zoom•", "Background•", "Captions•", "Web•"}));
    s.activeTab = ExportSettingsTab::zoom;
    for (const auto& chip : filterChips(s)) EXPECT_EQ(chip.isActive, chip.tab == ExportSettingsTab::zoom);

    EXPECT_EQ(toggledTab(std::nullopt, ExportSettingsTab::zoom), ExportSettingsTab::zoom);
    EXPECT_EQ(toggledTab(ExportSettingsTab::zoom, ExportSettingsTab::zoom), std::nullopt);
    EXPECT_EQ(toggledTab(ExportSettingsTab::zoom, ExportSettingsTab::captions), ExportSettingsTab::captions);
}

TEST(ExportSettingsStateTest, QuickOptionsAreDisabledWhereTheRecordingCannotHonourThem) {
    ExportSettingsState s;
    auto options = quickExportOptions(s);
    ASSERT_EQ(options.size(), 6u);
    EXPECT_EQ(options[0].title, "Cursor");
    EXPECT_FALSE(options[0].available);
    EXPECT_EQ(options[0].help,
              "Burns cursor, click ripples and keyboard badges into the picture.\n\nNot available for this "
              "recording.");
    EXPECT_FALSE(options[1].available);  // Zoom
    EXPECT_FALSE(options[2].available);  // Background with style none
    EXPECT_FALSE(options[3].available);  // Webcam
    EXPECT_TRUE(options[4].available);   // Captions
    EXPECT_TRUE(options[5].available);   // Mix audio
    s.hasCursorMetadata = true;
    s.hasWebcam = true;
    s.settings.backgroundStyle = BackgroundStyle::solidColor;
    for (const auto& o : quickExportOptions(s)) {
        EXPECT_TRUE(o.available) << o.title;
        EXPECT_EQ(o.help.find("Not available"), std::string::npos);
    }
}

TEST(ExportSettingsStateTest, WebcamSquaresOnThePreview) {
    const QSizeF preview(800, 450);
    const QRectF br = webcamSquare(WebcamPosition::bottomRight, preview, 0.15);
    EXPECT_DOUBLE_EQ(br.width(), 120);
    EXPECT_DOUBLE_EQ(br.center().x(), 724);
    EXPECT_DOUBLE_EQ(br.center().y(), 374);
    EXPECT_DOUBLE_EQ(webcamSquare(WebcamPosition::bottomCenter, preview, 0.15).center().x(), 400);
    EXPECT_DOUBLE_EQ(webcamSquare(WebcamPosition::bottomCenter, preview, 0.15).center().y(), 374);
    EXPECT_EQ(webcamSquare(WebcamPosition::topLeft, preview, 0.15).center(), QPointF(76, 76));
    EXPECT_EQ(webcamSquare(WebcamPosition::topCenter, preview, 0.15).center(), QPointF(400, 76));
    EXPECT_DOUBLE_EQ(webcamCornerRadius(120, true), 18);
    EXPECT_DOUBLE_EQ(webcamCornerRadius(320, false), 8);

    TimelineExportSettings settings;
    EXPECT_FALSE(showsBackgroundZoomWarning(settings));
    settings.backgroundStyle = BackgroundStyle::solidColor;
    EXPECT_FALSE(showsBackgroundZoomWarning(settings));  // container mode by default
    settings.cursorRenderMode = CursorRenderMode::overlay;
    EXPECT_TRUE(showsBackgroundZoomWarning(settings));
    settings.includeZoomRegions = false;
    EXPECT_FALSE(showsBackgroundZoomWarning(settings));
    EXPECT_EQ(backgroundStyleNote(BackgroundStyle::none), "Padding around the recording stays black");
}

}  // namespace
}  // namespace vistrel
