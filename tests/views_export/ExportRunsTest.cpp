// The export window's model on tiny generated recordings: the recording's facts, the three
// runs end to end with the real services, their warnings and errors, and a run whose window
// closes while it works.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "ExportTestSupport.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/editor/CursorMetadata.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/AtomicFile.h"
#include "media/TestMedia.h"
#include "views/export/ExportSettingsModel.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/RecordingFacts.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;

// The runs encode real movies: generous on a loaded machine.
bool waitForRun(const std::function<bool()>& condition, int ms = 120000) {
    return test::waitFor(condition, ms);
}

tm::MovieSpec movieSpec(int width, int height, int fps, double seconds, int audioTracks) {
    tm::MovieSpec movie;
    movie.width = width;
    movie.height = height;
    movie.fps = fps;
    movie.seconds = seconds;
    for (int i = 0; i < audioTracks; ++i) {
        tm::ToneSpec tone;
        tone.frequency = 440.0 * (i + 1);
        movie.audio.push_back(tone);
    }
    return movie;
}

// A recording folder as the capture engine leaves it, small: screen.mov (320 × 180, 1.2 s,
// two audio tracks), cursor.json with two clicks, recording_info.json and, when asked, a
// webcam movie.
fs::path makeRecording(const fs::path& parent, const std::string& name, const char* webcamName = nullptr) {
    const fs::path folder = parent / name;
    fs::create_directories(folder);
    tm::makeMovie(folder / "screen.mov", movieSpec(320, 180, 10, 1.2, 2));
    CursorMetadata track;
    for (int i = 0; i <= 12; ++i) {
        CursorMetadata::CursorFrame frame;
        frame.timestamp = i * 0.1;
        frame.position = {40.0 + i * 20, 60.0 + i * 5};
        frame.isClicking = i == 2 || i == 8;
        track.frames.push_back(frame);
    }
    track.write(folder / "cursor.json");
    RecordingInfo info;
    info.displayID = 1;
    info.displayWidth = 320;
    info.displayHeight = 180;
    info.screenBounds = {{0, 0}, {320, 180}};
    writeFileAtomically(recording::RecordingFolder{folder}.recordingInfo(), encodeRecordingInfo(info));
    if (webcamName) tm::makeMovie(folder / webcamName, movieSpec(160, 120, 10, 1.2, 1));
    return folder;
}

class ExportRunsTest : public testing::Test {
protected:
    test::TempDir recordings;

    std::shared_ptr<ExportSettingsModel> loadedModel(const fs::path& folder) {
        auto model = ExportSettingsModel::create(folder);
        model->setScreens({{{0, 0}, {320, 180}}});
        model->loadRecordingInfo();
        EXPECT_TRUE(waitForRun([&] { return model->state().duration > 0; }, 20000));
        return model;
    }
};

TEST_F(ExportRunsTest, RecordingFactsComeFromTheMoviesAndEitherWebcamName) {
    for (const char* webcam : {"webcam_with_mic.mov", "webcam.mov"}) {
        const fs::path folder = makeRecording(recordings.path(), std::string("Recording_") + webcam, webcam);
        auto model = loadedModel(folder);
        ASSERT_TRUE(waitForRun([&] { return !model->webcamThumbnail().isNull(); }, 20000)) << webcam;
        const auto& s = model->state();
        EXPECT_TRUE(s.hasWebcam) << webcam;
        EXPECT_TRUE(s.hasCursorMetadata);
        EXPECT_NEAR(s.duration, 1.2, 0.05);
        EXPECT_EQ(s.resolution.width, 320);
        EXPECT_EQ(s.resolution.height, 180);
        EXPECT_TRUE(s.hasSystemAudio);
        EXPECT_TRUE(s.hasSecondaryAudio);
        EXPECT_TRUE(s.hasMicrophoneAudio);
        EXPECT_EQ(model->webcamThumbnail().size(), QSize(160, 120));
        EXPECT_FALSE(s.errorMessage);
    }

    // No screen movie: nothing loads and nothing is reported; no webcam file: no webcam.
    recordings.write("Bare/cursor.json", "{\"frames\":[]}");
    auto bare = ExportSettingsModel::create(recordings / "Bare");
    bare->loadRecordingInfo();
    EXPECT_TRUE(bare->state().hasCursorMetadata);
    EXPECT_FALSE(bare->state().hasWebcam);
    QCoreApplication::processEvents();
    EXPECT_EQ(bare->state().duration, 0);
    EXPECT_FALSE(bare->state().errorMessage);

    // A screen movie that is no movie: the load's error is shown.
    recordings.write("Broken/screen.mov", "not a movie");
    auto broken = ExportSettingsModel::create(recordings / "Broken");
    broken->loadRecordingInfo();
    ASSERT_TRUE(waitForRun([&] { return broken->state().errorMessage.has_value(); }, 20000));
    EXPECT_EQ(broken->state().errorMessage->rfind("Could not load recording: ", 0), 0u);
}

TEST_F(ExportRunsTest, ThumbnailIsTurnedUprightAndFitsInFourHundredPoints) {
    // 640 × 480 stored, shown turned 90° clockwise: left half red, right half blue.
    tm::MovieSpec rotated = movieSpec(640, 480, 10, 0.5, 0);
    rotated.rotation = 90;
    rotated.picture = [](int, uint8_t* rgb, int stride, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = rgb + y * stride + x * 3;
                const bool left = x < width / 2;
                p[0] = left ? 230 : 20;
                p[1] = 20;
                p[2] = left ? 20 : 230;
            }
    };
    const fs::path movie = recordings / "rotated.mov";
    tm::makeMovie(movie, rotated);
    const QImage picture = firstPicture(movie, QSize(400, 400));
    ASSERT_EQ(picture.size(), QSize(300, 400));
    // Turned clockwise, the stored left edge is at the top.
    const QColor top = picture.pixelColor(150, 60), bottom = picture.pixelColor(150, 340);
    EXPECT_GT(top.red(), 150);
    EXPECT_LT(top.blue(), 100);
    EXPECT_GT(bottom.blue(), 150);
    EXPECT_LT(bottom.red(), 100);
    // A small movie is never scaled up.
    tm::makeMovie(recordings / "small.mov", movieSpec(64, 48, 10, 0.3, 0));
    EXPECT_EQ(firstPicture(recordings / "small.mov", QSize(400, 400)).size(), QSize(64, 48));
}

// Collects every status text a run shows, in order, without repeats.
struct StatusLog {
    std::vector<std::string> texts;
    void add(const std::string& text) {
        if (!text.empty() && (texts.empty() || texts.back() != text)) texts.push_back(text);
    }
    bool contains(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

TEST_F(ExportRunsTest, TimelineExportWritesAValidDocumentAndTheCursorLayer) {
    const fs::path folder = makeRecording(recordings.path(), "Recording_2025-03-01T10-00-00Z", "webcam.mov");
    auto model = loadedModel(folder);
    model->update([](ExportSettingsState& s) { s.qualityPreset = ExportQualityPreset::web; });
    StatusLog log;
    QObject::connect(model.get(), &ExportSettingsModel::changed,
                     [&] { log.add(model->state().exportStatus); });
    model->startExport();
    EXPECT_TRUE(model->state().isExporting);
    EXPECT_EQ(model->state().exportStatus, "Loading...");
    ASSERT_TRUE(waitForRun([&] { return !model->state().isExporting; }));
    QCoreApplication::processEvents();

    const auto& s = model->state();
    ASSERT_FALSE(s.errorMessage) << *s.errorMessage;
    ASSERT_TRUE(s.exportResult);
    EXPECT_EQ(timelineBarRow(s), BarRow::finished);
    EXPECT_DOUBLE_EQ(s.exportProgress, 1.0);
    EXPECT_EQ(s.exportStatus, "Export complete");
    EXPECT_TRUE(log.contains("Preparing..."));
    EXPECT_FALSE(log.contains("Transcribing audio…"));
    EXPECT_FALSE(s.captionWarning);
    EXPECT_EQ(s.exportResult->fcpxmlURL, folder / "Recording_2025-03-01T10-00-00Z.fcpxml");
    EXPECT_TRUE(fs::exists(s.exportResult->fcpxmlURL));
    ASSERT_TRUE(s.exportResult->cursorVideoURL);
    EXPECT_TRUE(fs::exists(folder / "cursor.mov"));
    ASSERT_TRUE(s.exportResult->webcamVideoURL);  // webcam.mov counts as the webcam
    EXPECT_EQ(*s.exportResult->webcamVideoURL, folder / "webcam.mov");

    const std::string document = test::readFile(s.exportResult->fcpxmlURL);
    EXPECT_NE(document.find("1280"), std::string::npos);  // the web preset's frame
    // Automatic zoom ran on the two clicks before the export.
    EXPECT_NE(document.find("name=\"Zoom\""), std::string::npos);
    const std::string validate = "xmllint --noout --dtdvalid '" + test::fcpxmlDtd("1.11").string() + "' '" +
                                 s.exportResult->fcpxmlURL.string() + "'";
    EXPECT_EQ(std::system(validate.c_str()), 0);
}

TEST_F(ExportRunsTest, AFailedTranscriptionOnlyWarnsInBothExports) {
    const fs::path folder = makeRecording(recordings.path(), "Recording_Captions");
    auto model = loadedModel(folder);
    // No recogniser exists for German here: transcription fails, the exports go on.
    model->update([](ExportSettingsState& s) {
        s.settings.includeCaptions = true;
        s.settings.captionLocale = "de-DE";
        s.settings.includeCursorVideo = false;
        s.quickSettings.burnCaptions = true;
        s.quickSettings.bakeCursor = false;
    });
    EXPECT_TRUE(model->state().speechAuthorized) << "nothing here asks for a permission";
    EXPECT_FALSE(model->state().speechModelInstalled);
    StatusLog timelineLog, quickLog;
    QObject::connect(model.get(), &ExportSettingsModel::changed, [&] {
        timelineLog.add(model->state().exportStatus);
        quickLog.add(model->state().quickExportStatus);
    });
    model->startExport();
    ASSERT_TRUE(waitForRun([&] { return !model->state().isExporting; }));
    model->startQuickExport();
    EXPECT_EQ(model->state().quickExportStatus, "Preparing…");
    ASSERT_TRUE(waitForRun([&] { return !model->state().isQuickExporting; }));
    QCoreApplication::processEvents();

    const auto& s = model->state();
    const std::string reason = "Speech recognition isn't available for this language right now.";
    ASSERT_TRUE(s.exportResult) << s.errorMessage.value_or("");
    EXPECT_EQ(s.captionWarning, "Exported without captions — " + reason);
    EXPECT_TRUE(timelineLog.contains("Transcribing audio…"));

    ASSERT_TRUE(s.quickExportResultURL) << s.quickErrorMessage.value_or("");
    EXPECT_EQ(*s.quickExportResultURL, folder / "Recording_Captions_QuickExport.mp4");
    EXPECT_TRUE(fs::exists(*s.quickExportResultURL));
    ASSERT_GE(s.quickExportWarnings.size(), 2u);
    EXPECT_EQ(s.quickExportWarnings[0], "No captions were burnt in — " + reason);
    EXPECT_EQ(s.quickExportWarnings[1], "No captions were burnt in — no speech was transcribed.");
    EXPECT_DOUBLE_EQ(s.quickExportProgress, 1.0);
    EXPECT_EQ(s.quickExportStatus, "Quick Export complete");
    EXPECT_EQ(quickExportRow(s), BarRow::finished);
    EXPECT_TRUE(quickLog.contains("Transcribing audio…"));
    // Progress is shown at most ~30 times a second, so of the service's texts only some appear.
    EXPECT_TRUE(std::any_of(quickLog.texts.begin(), quickLog.texts.end(),
                            [](const std::string& t) { return t.rfind("Rendering video", 0) == 0; }));

    // With the recogniser's language the caption tab reads "allowed" exactly when its model is here.
    model->update([](ExportSettingsState& st) { st.settings.captionLocale = "en-US"; });
    EXPECT_EQ(model->state().speechModelInstalled, ExportSettingsModel::speechAvailable("en-US"));
}

TEST_F(ExportRunsTest, QuickExportAndGIFWriteTheirFiles) {
    const fs::path folder = makeRecording(recordings.path(), "Recording_Files", "webcam_with_mic.mov");
    auto model = loadedModel(folder);
    model->update([](ExportSettingsState& s) {
        s.quickSettings.applyZoom = true;
        s.quickSettings.includeWebcam = true;
        s.quickSettings.container = QuickExportSettings::Container::mov;
    });
    model->startQuickExport();
    // A GIF may start beside a quick export; the quick export waits for a running GIF.
    model->startGIFExport();
    EXPECT_TRUE(model->state().isExportingGIF);
    ASSERT_TRUE(
        waitForRun([&] { return !model->state().isQuickExporting && !model->state().isExportingGIF; }));
    QCoreApplication::processEvents();
    const auto& s = model->state();
    ASSERT_TRUE(s.quickExportResultURL) << s.quickErrorMessage.value_or("");
    EXPECT_EQ(*s.quickExportResultURL, folder / "Recording_Files_QuickExport.mov");
    const tm::FileFacts movie = tm::probe(*s.quickExportResultURL);
    EXPECT_EQ(movie.count("video"), 1);
    ASSERT_TRUE(s.gifExportResultURL) << s.gifErrorMessage.value_or("");
    EXPECT_EQ(*s.gifExportResultURL, folder / "Recording_Files.gif");
    EXPECT_TRUE(fs::exists(*s.gifExportResultURL));
    EXPECT_DOUBLE_EQ(s.gifExportProgress, 1.0);
    EXPECT_EQ(gifBarRow(s), BarRow::finished);
}

TEST_F(ExportRunsTest, FailuresLandInTheirRowsWithTheirTexts) {
    // The screen movie is gone: the timeline run has no duration, the GIF run fails to read,
    // the quick export reports the service's error.
    recordings.write("Empty/cursor.json", "{\"frames\":[]}");
    auto model = ExportSettingsModel::create(recordings / "Empty");
    model->startExport();
    model->startGIFExport();  // not while a timeline export runs
    EXPECT_FALSE(model->state().isExportingGIF);
    ASSERT_TRUE(waitForRun([&] { return !model->state().isExporting; }));
    model->startGIFExport();
    ASSERT_TRUE(waitForRun([&] { return !model->state().isExportingGIF; }));
    model->startQuickExport();
    ASSERT_TRUE(waitForRun([&] { return !model->state().isQuickExporting; }));
    QCoreApplication::processEvents();
    const auto& s = model->state();
    EXPECT_EQ(s.errorMessage, "Could not determine video duration");
    EXPECT_EQ(timelineBarRow(s), BarRow::failed);
    EXPECT_TRUE(s.gifErrorMessage);
    EXPECT_EQ(gifBarRow(s), BarRow::failed);
    EXPECT_EQ(s.quickErrorMessage, "The recording folder has no screen.mov to export.");
    EXPECT_TRUE(s.quickExportWarnings.empty());
    EXPECT_EQ(quickExportRow(s), BarRow::failed);
}

TEST_F(ExportRunsTest, ARunWhoseWindowClosesKeepsGoingAndLeavesItsFile) {
    const fs::path folder = makeRecording(recordings.path(), "Recording_Closed");
    std::weak_ptr<ExportSettingsModel> watched;
    {
        auto model = loadedModel(folder);
        watched = model;
        auto* view = new views::ExportSettingsView(model);
        view->show();
        model->update([](ExportSettingsState& s) { s.quickSettings.isEnabled = true; });
        model->startQuickExport();
        model->startGIFExport();
        // Some progress reaches the view, then the window goes while the runs still work.
        waitForRun([&] { return model->state().quickExportProgress > 0; }, 20000);
        delete view;
    }
    ASSERT_TRUE(waitForRun([&] {
        return watched.expired() && fs::exists(folder / "Recording_Closed_QuickExport.mp4") &&
               fs::exists(folder / "Recording_Closed.gif");
    }));
    // Nothing of the runs' own is left: no temporary file (the cursor movie, the mixed sound) and
    // no partial file.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace vistrel
