#include "core/export/timeline/ExportService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "TimelineTestSupport.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/AtomicFile.h"
#include "core/timeline/FCPXMLGenerator.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Reports = std::vector<std::pair<double, std::string>>;

test::media::MovieSpec smallMovie(int width, int height, double seconds) {
    test::media::MovieSpec spec;
    spec.width = width;
    spec.height = height;
    spec.fps = 10;
    spec.seconds = seconds;
    return spec;
}

// A recording folder with a tiny real screen movie (two audio tracks, like the recorder's).
struct RecordingFolder {
    test::TempDir dir;
    std::filesystem::path folder = dir / "Recording_2025-03-14T09-26-53Z";

    RecordingFolder() {
        std::filesystem::create_directories(folder);
        test::media::MovieSpec spec;
        spec.width = 160;
        spec.height = 90;
        spec.fps = 10;
        spec.seconds = 0.5;
        test::media::ToneSpec second;
        second.frequency = 660;
        spec.audio = {test::media::ToneSpec{}, second};
        test::media::makeMovie(folder / "screen.mov", spec);
    }

    void writeCursorTrack() const { test::stillCursor({300, 200}, 1.0).write(folder / "cursor.json"); }
    void writeRecordingInfo(std::optional<Rect> crop) const {
        RecordingInfo info;
        info.displayWidth = 1920;
        info.displayHeight = 1080;
        info.screenBounds = {{0, 0}, {1920, 1080}};
        info.cropRect = crop;
        writeFileAtomically(folder / "recording_info.json", encodeRecordingInfo(info));
    }
};

ExportService::ExportConfiguration configuration(std::int64_t frameRate = 30) {
    ExportService::ExportConfiguration c;
    c.resolution = {160, 90};
    c.frameRate = frameRate;
    return c;
}

// Records what the cursor layer was asked for and writes a placeholder movie.
struct FakeCursorLayer {
    int calls = 0;
    std::optional<Rect> bounds;
    std::optional<double> displayScale;
    std::vector<double> fractions{0.5, 0.999, 1.0};
    bool fail = false;

    ExportService::CursorLayerRenderer renderer() {
        return [this](const ExportService::CursorLayerRequest& request, const CursorMetadata& track, double,
                      const std::filesystem::path& output, const std::function<void(double)>& progress) {
            ++calls;
            bounds = request.screenBounds;
            displayScale = request.displayScale;
            EXPECT_FALSE(track.frames.empty());
            for (double f : fractions) progress(f);
            if (fail) throw std::runtime_error("The cursor video could not be written.");
            test::media::makeMovie(output, smallMovie(16, 16, 0.2));
        };
    }
};

TEST(ExportService, MissingScreenMovieFailsBeforeAnythingHappens) {
    RecordingFolder rec;
    rec.writeCursorTrack();
    std::filesystem::remove(rec.folder / "screen.mov");
    FakeCursorLayer layer;
    Reports reports;
    ExportService service(configuration(), layer.renderer());
    try {
        service.exportTimelineForFCP(test::project("My Demo", 1), rec.folder, {}, {},
                                     [&](double f, const std::string& s) { reports.emplace_back(f, s); });
        FAIL() << "expected an error";
    } catch (const FCPXMLGenerator::ValidationError& e) {
        EXPECT_STREQ(e.what(), "Recording incomplete \xE2\x80\x94 missing file: screen.mov");
        EXPECT_EQ(e.kind(), FCPXMLGenerator::ValidationError::Kind::missingRecordingFile);
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(layer.calls, 0);
    EXPECT_FALSE(std::filesystem::exists(rec.folder / "My_Demo.fcpxml"));
}

TEST(ExportService, WithoutCursorTrackWritesTheDocumentUnderTheSafeName) {
    RecordingFolder rec;
    FakeCursorLayer layer;
    Reports reports;
    ExportService service(configuration(), layer.renderer());
    const auto result =
        service.exportTimelineForFCP(test::project("My Demo", 1.25), rec.folder, {}, {},
                                     [&](double f, const std::string& s) { reports.emplace_back(f, s); });
    EXPECT_EQ(reports, (Reports{{0.75, "Generating FCPXML..."}, {1.0, "Export complete"}}));
    EXPECT_EQ(layer.calls, 0);
    EXPECT_EQ(result.fcpxmlURL, rec.folder / "My_Demo.fcpxml");
    EXPECT_EQ(result.screenVideoURL, rec.folder / "screen.mov");
    EXPECT_EQ(result.webcamVideoURL, std::nullopt);
    EXPECT_EQ(result.cursorVideoURL, std::nullopt);
    EXPECT_EQ(result.duration, 1.25);  // the project's, not the 0.5 s movie's

    const std::string document = test::readFile(result.fcpxmlURL);
    EXPECT_THAT(document, HasSubstr("<event name=\"My Demo\""));
    EXPECT_THAT(document, HasSubstr("src=\"file://" + rec.folder.string() + "/screen.mov\""));
    EXPECT_THAT(document, Not(HasSubstr("Cursor")));
    EXPECT_THAT(document, HasSubstr("<format id=\"r1\" name=\"FFVideoFormat90p30\""));

    // A second export replaces the document whole.
    service.exportTimelineForFCP(test::project("My Demo", 2), rec.folder, {}, {});
    EXPECT_THAT(test::readFile(result.fcpxmlURL), HasSubstr("duration=\"60060/30000s\""));
}

TEST(ExportService, CursorLayerProgressAndBoundsFromTheCropRectangle) {
    for (CursorRenderMode mode : allCases<CursorRenderMode>()) {
        RecordingFolder rec;
        rec.writeCursorTrack();
        rec.writeRecordingInfo(Rect{{100, 50}, {640, 360}});
        FakeCursorLayer layer;
        Reports reports;
        TimelineExportSettings settings;
        settings.cursorRenderMode = mode;
        ExportService service(configuration(), layer.renderer());
        ::testing::internal::CaptureStdout();
        const auto result =
            service.exportTimelineForFCP(test::project("Demo", 1), rec.folder, settings, {},
                                         [&](double f, const std::string& s) { reports.emplace_back(f, s); });
        const std::string out = ::testing::internal::GetCapturedStdout();
        const bool container = mode == CursorRenderMode::embedInContainer;
        ASSERT_EQ(reports.size(), 6u);
        EXPECT_EQ(reports[0],
                  (std::pair<double, std::string>{
                      0.1, container ? "Rendering cursor for container..." : "Rendering cursor overlay..."}));
        EXPECT_EQ(reports[1].second, "Rendering cursor: 50%");
        EXPECT_NEAR(reports[1].first, 0.4, 1e-12);
        EXPECT_EQ(reports[2].second, "Rendering cursor: 99%");
        EXPECT_NEAR(reports[2].first, 0.6994, 1e-12);
        EXPECT_EQ(reports[3].second, "Rendering cursor: 100%");
        EXPECT_NEAR(reports[3].first, 0.7, 1e-12);
        EXPECT_EQ(reports[4], (std::pair<double, std::string>{0.75, "Generating FCPXML..."}));
        EXPECT_EQ(reports[5], (std::pair<double, std::string>{1.0, "Export complete"}));

        EXPECT_EQ(layer.bounds, (Rect{{100, 50}, {640, 360}}));
        EXPECT_EQ(result.cursorVideoURL, rec.folder / "cursor.mov");
        EXPECT_THAT(out, HasSubstr("📺 Loaded recording bounds: (100, 50, 640, 360)\n"));
        EXPECT_EQ(out.find("✅ Created cursor video for container: " + (rec.folder / "cursor.mov").string()) !=
                      std::string::npos,
                  container);
        EXPECT_THAT(test::readFile(result.fcpxmlURL), HasSubstr("name=\"Demo - Cursor\""));
    }
}

TEST(ExportService, TheCursorLayerIsDrawnAtTheRecordedDesktopsScale) {
    struct Case {
        const char* label;
        std::optional<std::string> info;  // recording_info.json; none: no file
        double scale;
    };
    const std::string head =
        R"({"displayID": 1, "displayWidth": 2560, "displayHeight": 1440, "screenBounds": [[0, 0], [2560, 1440]])";
    const Case cases[] = {
        {"a desktop at 2x", head + R"(, "displayScale": 2})", 2},
        {"a folder from before the scale was written", head + "}", 1},
        {"no recording_info.json", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        RecordingFolder rec;
        rec.writeCursorTrack();
        if (c.info) writeFileAtomically(rec.folder / "recording_info.json", *c.info);
        FakeCursorLayer layer;
        ExportService service(configuration(), layer.renderer());
        service.exportTimelineForFCP(test::project("Demo", 1), rec.folder, {}, {});
        EXPECT_EQ(layer.displayScale, c.scale) << c.label;
    }
}

TEST(ExportService, CursorTrackReachesTheZoomEvenWithoutTheCursorLayer) {
    RecordingFolder rec;
    rec.writeCursorTrack();
    rec.writeRecordingInfo(std::nullopt);
    FakeCursorLayer layer;
    TimelineExportSettings settings;
    settings.includeCursorVideo = false;
    ExportService service(configuration(), layer.renderer());
    const auto result = service.exportTimelineForFCP(test::project("Demo", 5), rec.folder, settings, {});
    EXPECT_EQ(layer.calls, 0);
    EXPECT_FALSE(std::filesystem::exists(rec.folder / "cursor.mov"));
    EXPECT_EQ(result.cursorVideoURL, std::nullopt);
    // The zoom's position follows the cursor: keyframes instead of a still "0 0".
    const std::string document = test::readFile(result.fcpxmlURL);
    EXPECT_THAT(document, HasSubstr("<param name=\"position\">"));
    EXPECT_THAT(document, Not(HasSubstr("<param name=\"position\" value=\"0 0\"/>")));
}

TEST(ExportService, AFailedCursorLayerFailsTheExportWithoutADocument) {
    RecordingFolder rec;
    rec.writeCursorTrack();
    FakeCursorLayer layer;
    layer.fail = true;
    ExportService service(configuration(), layer.renderer());
    EXPECT_THROW(service.exportTimelineForFCP(test::project("Demo", 1), rec.folder, {}, {}),
                 std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(rec.folder / "Demo.fcpxml"));
}

TEST(ExportService, UnreadableSidecarsWarnAndTheExportGoesOn) {
    // Sidecars that are there but cannot be used: broken JSON, or a folder under the name.
    const struct {
        const char* label;
        bool folders;
    } cases[] = {{"broken files", false}, {"folders", true}};
    for (const auto& c : cases) {
        RecordingFolder rec;
        if (c.folders) {
            std::filesystem::create_directory(rec.folder / "cursor.json");
            std::filesystem::create_directory(rec.folder / "recording_info.json");
        } else {
            rec.dir.write("Recording_2025-03-14T09-26-53Z/cursor.json", "{\"frames\": [");
            rec.dir.write("Recording_2025-03-14T09-26-53Z/recording_info.json", "not json");
        }
        FakeCursorLayer layer;
        ExportService service(configuration(), layer.renderer());
        ::testing::internal::CaptureStdout();
        const auto result = service.exportTimelineForFCP(test::project("Demo", 1), rec.folder, {}, {});
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_THAT(out, HasSubstr("⚠️ recording_info.json exists but failed to load (")) << c.label;
        EXPECT_THAT(out, HasSubstr(") — cursor mapping falls back to video resolution\n")) << c.label;
        EXPECT_THAT(out, HasSubstr("⚠️ cursor.json exists but failed to decode (")) << c.label;
        EXPECT_THAT(out, HasSubstr(") — continuing export without cursor following/overlay\n")) << c.label;
        EXPECT_EQ(layer.calls, 0) << c.label;
        EXPECT_TRUE(std::filesystem::exists(result.fcpxmlURL)) << c.label;
    }
}

TEST(ExportService, WebcamMoviesWithAndWithoutMicrophone) {
    const struct {
        const char* file;
        bool microphone;
    } cases[] = {{"webcam_with_mic.mov", true}, {"webcam.mov", false}};
    for (const auto& c : cases) {
        RecordingFolder rec;
        test::media::MovieSpec spec = smallMovie(64, 48, 0.3);
        if (c.microphone) {
            test::media::ToneSpec microphone;
            microphone.channels = 1;
            spec.audio = {microphone};
        }
        test::media::makeMovie(rec.folder / c.file, spec);
        FakeCursorLayer layer;
        ExportService service(configuration(), layer.renderer());
        const auto result = service.exportTimelineForFCP(test::project("Demo", 1), rec.folder, {}, {});
        EXPECT_EQ(result.webcamVideoURL, rec.folder / c.file);
        const std::string document = test::readFile(result.fcpxmlURL);
        EXPECT_THAT(document, HasSubstr("name=\"Demo - Webcam\""));
        // The webcam asset declares sound only when its movie has the microphone track.
        const std::size_t asset = document.find("<asset id=\"r3\"");
        ASSERT_NE(asset, std::string::npos);
        const std::string line = document.substr(asset, document.find('\n', asset) - asset);
        EXPECT_THAT(line, HasSubstr(c.microphone ? "hasAudio=\"1\" audioSources=\"1\"" : "hasAudio=\"0\">"))
            << line;
    }
}

TEST(ExportService, AScreenMovieWithOneAudioTrackGetsOneAudioLane) {
    RecordingFolder rec;
    test::media::MovieSpec spec = smallMovie(160, 90, 0.5);
    spec.audio = {test::media::ToneSpec{}};
    test::media::makeMovie(rec.folder / "screen.mov", spec);
    FakeCursorLayer layer;
    ExportService service(configuration(), layer.renderer());
    const auto result = service.exportTimelineForFCP(test::project("Demo", 1), rec.folder, {}, {});
    const std::string document = test::readFile(result.fcpxmlURL);
    EXPECT_THAT(document, HasSubstr("audioSources=\"1\" audioChannels=\"2\""));
    EXPECT_THAT(document, HasSubstr("lane=\"-1\""));
    EXPECT_THAT(document, Not(HasSubstr("srcID")));
}

TEST(ExportService, ProjectNameNeverLeavesTheRecordingFolder) {
    EXPECT_EQ(timelineDocumentFileName("Two Words"), "Two_Words.fcpxml");
    EXPECT_EQ(timelineDocumentFileName("../up/and away"), ".._up_and_away.fcpxml");
    EXPECT_EQ(timelineDocumentFileName("Grüße-1"), "Grüße-1.fcpxml");
}

TEST(ExportService, RendersARealCursorLayer) {
    RecordingFolder rec;
    rec.writeCursorTrack();
    rec.writeRecordingInfo(std::nullopt);
    ExportService service(configuration(10));
    const auto result = service.exportTimelineForFCP(test::project("Demo", 1), rec.folder, {}, {});
    ASSERT_EQ(result.cursorVideoURL, rec.folder / "cursor.mov");
    const test::media::FileFacts facts = test::media::probe(*result.cursorVideoURL);
    const test::media::StreamFacts* video = facts.firstOf("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "prores");
    EXPECT_EQ(video->width, 160);
    EXPECT_EQ(video->height, 90);
    EXPECT_EQ(video->packetPts.size(), 10u);
}

// A damaged timestamp far past the movie (1e9 s) is left out before the cursor layer resamples
// the track, so that the layer is as long as the project and no longer.
TEST(ExportService, ACursorSampleFarPastTheMovieIsLeftOut) {
    RecordingFolder rec;
    CursorMetadata track = test::stillCursor({300, 200}, 1.0);
    track.frames.push_back(track.frames.back());
    track.frames.back().timestamp = 1e9;
    track.write(rec.folder / "cursor.json");
    rec.writeRecordingInfo(std::nullopt);
    ::testing::internal::CaptureStdout();
    const auto result =
        ExportService(configuration(10)).exportTimelineForFCP(test::project("Demo", 1), rec.folder, {}, {});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(
        out,
        HasSubstr(
            "⚠️ cursor.json: ignored 1 of 12 samples outside the 1 s movie (the first at 1e+09 s)\n"));
    ASSERT_EQ(result.cursorVideoURL, rec.folder / "cursor.mov");
    EXPECT_EQ(test::media::probe(*result.cursorVideoURL).firstOf("video")->packetPts.size(), 10u);
}

TEST(ExportService, ExportFormatsAndTheirTexts) {
    std::vector<std::string_view> texts;
    for (auto format : allCases<ExportService::ExportFormat>()) texts.push_back(rawValue(format));
    EXPECT_EQ(texts, (std::vector<std::string_view>{"HEVC (H.265)", "ProRes 422", "ProRes 422 HQ",
                                                    "ProRes 4444", "H.264"}));
    EXPECT_EQ(fromRawValue<ExportService::ExportFormat>("H.264"), ExportService::ExportFormat::h264);
    EXPECT_EQ(fromRawValue<ExportService::ExportFormat>("h264"), std::nullopt);
}

}  // namespace
}  // namespace vistrel
