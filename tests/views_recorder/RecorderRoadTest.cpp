// The whole road through the real application: the recorder bar on the test X server, the
// real capture engine recording that screen and the test sound server, real clicks (xdotool)
// on the bar and on another client's window, ending in the export window with the new
// recording selected.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include "FailingFolders.h"
#include "FuseFolders.h"
#include "SettingsSandbox.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "app/OrvaneVistrelApp.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"
#include "core/editor/CursorMetadata.h"
#include "core/recording/RecordingFolder.h"
#include "media/TestMedia.h"
#include "views/components/OrvaneToggle.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/FCPExportView.h"
#include "views/overlays/LiveOverlays.h"
#include "views/recorder/RecorderView.h"
#include "views/recorder/WebcamPreviewController.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;

QApplication* xApplication() {
    static QApplication* app = []() -> QApplication* {
        const auto display = test::xDisplay();
        const auto pulse = test::pulseServer();
        if (!display || !pulse) return nullptr;
        setenv("DISPLAY", display->c_str(), 1);
        setenv("PULSE_SERVER", pulse->c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // This machine has no camera: the engine lists the generated one, which films in its place.
        setenv("VISTREL_GENERATED_CAMERA", "1", 1);
        static int argc = 1;
        static char name[] = "test_recorder_road";
        static char* argv[] = {name, nullptr};
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvaneVistrel"));
        return new QApplication(argc, argv);
    }();
    return app;
}

bool waitUntil(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void runFor(int ms) {
    waitUntil([] { return false; }, ms);
}

// Runs xdotool while the event loop goes on, so the screen keeps changing meanwhile.
void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
}

// A window whose colour changes every 50 ms, so the screen always has something new to record.
class ChangingWindow : public QWidget {
public:
    ChangingWindow() {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(300, 300, 400, 300);
        connect(&timer_, &QTimer::timeout, this, [this] {
            ++step_;
            update();
        });
        timer_.start(50);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor::fromHsv((step_ * 17) % 360, 200, 220));
    }

private:
    QTimer timer_;
    int step_ = 0;
};

// A plain window of another X client (no toolkit, no process id on it): what the user clicks
// in another application.
class OtherClientsWindow {
public:
    OtherClientsWindow(int x, int y, int width, int height) {
        connection_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        xcb_map_window(connection_, window_);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~OtherClientsWindow() {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

// A real click (XTest) in the middle of a widget on the screen.
void clickOnScreen(QWidget* widget) {
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
}

// Waits until a picture read from the screen after this call is in the movie: the second one the
// stream takes from now on (the first may have been under way). The writer drops a picture it
// cannot take yet (a busy machine); then a later one is waited for.
bool waitForAPictureInTheMovie(CaptureEngine& engine) {
    const auto lost = [](const CaptureEngine::Statistics& s) {
        return s.framesDroppedNotReady + s.framesFailedConversion;
    };
    const auto handled = [&](const CaptureEngine::Statistics& s) {
        return static_cast<std::uint64_t>(s.framesWritten + lost(s));
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
        const CaptureEngine::Statistics start = engine.statistics();
        if (!waitUntil(
                [&] { return engine.statistics().stream.completeFrames >= start.stream.completeFrames + 2; }))
            return false;
        const std::uint64_t taken = engine.statistics().stream.completeFrames;
        if (!waitUntil([&] { return handled(engine.statistics()) >= taken; })) return false;
        if (lost(engine.statistics()) == lost(start)) return true;
    }
    return false;
}

int folderCount(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_directory() ? 1 : 0;
    return count;
}

class RecorderRoad : public ::testing::Test {
protected:
    // Where the other application's window stands (root pixels), clear of the bar and the
    // changing window.
    static constexpr int kOtherX = 900, kOtherY = 500;

    void SetUp() override {
        if (!xApplication()) GTEST_SKIP() << "needs the X and sound servers of scripts/test";
        QSettings().setValue(QString::fromLatin1(kSaveLocationKey),
                             QString::fromStdString(recordings.path().string()));
        QSettings().setValue(QStringLiteral("OrvaneVistrel.captureMicrophone"), true);

        CaptureEngine& engine = CaptureEngine::shared();
        InputComponentOptions options;
        // This machine has no camera: the generated source films in its place.
        options.makeCamera = [](const std::optional<CaptureDevice>&) {
            return platform::makeGeneratedCameraSource(160, 120, 30);
        };
        CaptureComponents components = makeInputComponents(options);
        addLiveOverlays(components);
        engine.setComponents(std::move(components));
        // Small and slow enough for a loaded machine; the recorder never sets these.
        engine.configuration().width = 640;
        engine.configuration().height = 360;
        engine.configuration().frameRate = 10;

        preview = std::make_unique<views::WebcamPreviewController>(
            [](const std::optional<CaptureDevice>&) {
                return platform::makeGeneratedCameraSource(160, 120, 30);
            },
            [] { return std::optional<CaptureDevice>(); });
        OrvaneVistrelApp::Services services;
        services.recordings.recordingsFolder = [] {
            return CaptureEngine::shared().configuration().effectiveSaveLocation();
        };
        services.recordings.loadDuration = [](const fs::path&) { return std::optional<double>(1.0); };
        services.quit = [] {};
        services.webcamPreview = preview.get();
        app = std::make_unique<OrvaneVistrelApp>(std::move(services));
        bar = dynamic_cast<views::RecorderView*>(app->openWindow("recorder"));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(
            waitUntil([&] { return bar->isVisible() && bar->model().selectedDisplay().has_value(); }));
    }

    void TearDown() override {
        if (CaptureEngine::shared().isRecording()) CaptureEngine::shared().stopCaptureAndWait();
        app.reset();
        preview.reset();
    }

    // Records with the bar's buttons (or the menu commands): record, a click on the screen,
    // optionally a pause, stop. Returns the recording's folder once the export window has
    // selected it.
    fs::path recordWithTheBar(bool withPause, bool throughTheMenu = false) {
        CaptureEngine& engine = CaptureEngine::shared();
        ChangingWindow changing;
        runFor(300);
        // A double start: one recording.
        for (int i = 0; i < 2; ++i) {
            if (throughTheMenu)
                app->command("Start Recording")->trigger();
            else
                QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
        }
        EXPECT_TRUE(waitUntil([&] { return engine.isRecording(); })) << "the recording started";
        EXPECT_TRUE(waitUntil([&] { return bar->recordingBar()->isVisible(); }));
        EXPECT_FALSE(bar->toolbar()->isVisible());
        // Re-placed under the top edge once the recording bar is shown (its shadow above it).
        EXPECT_TRUE(waitUntil(
            [&] {
                const QRect capsule(bar->recordingBar()->mapToGlobal(QPoint(0, 0)), bar->recordingBar()->size());
                return capsule.top() == 33 &&
                       std::abs(capsule.center().x() -
                                QGuiApplication::primaryScreen()->availableGeometry().center().x()) <= 1;
            },
            3000));
        // The window is shaped to the capsule it paints: no part of it (the toolbar's old
        // outline) shows around the capsule.
        EXPECT_TRUE(waitUntil(
            [&] {
                const QRect shape = bar->mask().boundingRect();
                const QRect capsule = bar->recordingBar()->geometry();
                return std::abs(shape.left() - capsule.left()) <= 1 &&
                       std::abs(shape.top() - capsule.top()) <= 1 &&
                       std::abs(shape.right() - capsule.right()) <= 1 &&
                       std::abs(shape.bottom() - capsule.bottom()) <= 1;
            },
            3000))
            << "shape " << bar->mask().boundingRect().width() << "×" << bar->mask().boundingRect().height()
            << ", capsule " << bar->recordingBar()->width() << "×" << bar->recordingBar()->height();

        runFor(800);
        // The one click of the recording: on another application's window.
        OtherClientsWindow other(kOtherX, kOtherY, 200, 120);
        runFor(200);
        xdotool({"mousemove", QString::number(kOtherX + 100), QString::number(kOtherY + 60)});
        runFor(200);
        xdotool({"click", "1"});
        runFor(800);
        // Closing the bar through the window manager while recording: refused, the question asked.
        EXPECT_FALSE(bar->close());
        EXPECT_TRUE(waitUntil([&] { return bar->quitAlert() != nullptr; }, 3000));
        if (QMessageBox* question = bar->quitAlert()) {
            for (QAbstractButton* button : question->buttons())
                if (button->text() == "Cancel") QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_TRUE(waitUntil([&] { return bar->quitAlert() == nullptr; }, 3000));
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(engine.isRecording()) << "Cancel: the recording goes on";
        // The bar's own buttons, clicked as a user clicks them: no click of the recording.
        if (withPause) {
            // The pause leaves a gap between the last picture in the movie before it and the first
            // after it. The test brackets that gap with what it sees of the recording, however late
            // a busy machine lets it see it: from before a picture taken and written before the
            // click on Pause, to after one taken and written after the resume.
            const auto skipped = [&] { return engine.statistics().stream.skippedNotReady; };
            QElapsedTimer gap;
            gap.start();
            EXPECT_TRUE(waitForAPictureInTheMovie(engine));
            clickOnScreen(bar->pauseButton());
            EXPECT_TRUE(waitUntil([&] { return engine.isPaused(); }));
            // Once the stream skips a change, no picture of before the pause is still being taken.
            const auto skippedBefore = skipped();
            EXPECT_TRUE(waitUntil([&] { return skipped() > skippedBefore; }));
            QElapsedTimer paused;
            paused.start();
            EXPECT_EQ(bar->pauseButton()->symbol(), "play.fill");
            EXPECT_EQ(bar->pauseButton()->accessibleName(), "Resume");
            runFor(2000);
            pauseSeconds = static_cast<double>(paused.elapsed()) / 1000;
            clickOnScreen(bar->pauseButton());
            EXPECT_TRUE(waitUntil([&] { return !engine.isPaused(); }));
            EXPECT_TRUE(waitForAPictureInTheMovie(engine));
            pauseGapSeconds = static_cast<double>(gap.elapsed()) / 1000;
            EXPECT_EQ(bar->pauseButton()->symbol(), "pause.fill");
            runFor(1000);
        }
        if (throughTheMenu)
            app->command("Stop Recording")->trigger();
        else
            clickOnScreen(bar->stopButton());
        EXPECT_TRUE(waitUntil([&] { return !engine.isRecording(); }, 30000));
        EXPECT_TRUE(waitUntil([&] { return bar->toolbar()->isVisible(); }));

        auto* exportWindow = dynamic_cast<views::FCPExportView*>(app->window("export"));
        EXPECT_TRUE(waitUntil([&] {
            exportWindow = dynamic_cast<views::FCPExportView*>(app->window("export"));
            return exportWindow && exportWindow->selectedRecordingURL().has_value();
        }));
        if (!exportWindow || !exportWindow->selectedRecordingURL()) return {};
        EXPECT_TRUE(exportWindow->isVisible());
        EXPECT_TRUE(bar->model().hasRecordings()) << "the export button works from now on";
        return *exportWindow->selectedRecordingURL();
    }

    // The last recording's pause: a time it surely lasted, and the longest its gap in the movie
    // can be.
    double pauseSeconds = 0;
    double pauseGapSeconds = 0;
    test::SettingsSandbox sandbox;
    test::TempDir recordings;
    std::unique_ptr<views::WebcamPreviewController> preview;
    std::unique_ptr<OrvaneVistrelApp> app;
    views::RecorderView* bar = nullptr;
};

TEST_F(RecorderRoad, RecordPauseResumeStopLandsInTheExportWindowWithTheRecordingSelected) {
    const fs::path folder = recordWithTheBar(true);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path(), recordings.path());
    EXPECT_EQ(folderCount(recordings.path()), 1) << "the second click of the double click started nothing";
    EXPECT_TRUE(fs::is_regular_file(folder / "screen.mov"));
    EXPECT_TRUE(fs::is_regular_file(folder / "cursor.json"));
    EXPECT_TRUE(fs::is_regular_file(folder / "recording_info.json"));
    const fs::path timeline = folder / recording::basicTimelineFileName(folder);
    EXPECT_TRUE(waitUntil([&] { return fs::is_regular_file(timeline); }, 20000)) << timeline;

    // The cursor track holds exactly the click on the other application's window, none of the
    // clicks on the bar (pause, resume, stop).
    const auto clicks = CursorMetadata::read(folder / "cursor.json").clickEvents();
    ASSERT_EQ(clicks.size(), 1u);
    const int bottom = QGuiApplication::primaryScreen()->geometry().bottom() + 1;
    EXPECT_EQ(clicks[0].position.x, kOtherX + 100);
    EXPECT_EQ(clicks[0].position.y, bottom - (kOtherY + 60));

    // The pause left a gap without pictures as long as the pause; system audio and the
    // microphone are in the movie.
    const auto facts = test::media::probe(folder / "screen.mov");
    const test::media::StreamFacts* video = facts.firstOf("video");
    ASSERT_NE(video, nullptr);
    double longestGap = 0;
    for (std::size_t i = 1; i < video->packetSeconds.size(); ++i)
        longestGap = std::max(longestGap, video->packetSeconds[i] - video->packetSeconds[i - 1]);
    // (Movie times are rounded to the movie's time base.)
    EXPECT_GT(longestGap, pauseSeconds - 0.01);
    EXPECT_LT(longestGap, pauseGapSeconds + 0.01);
    EXPECT_GE(facts.count("audio"), 2) << "system audio and the microphone";
}

// Started and stopped through the menu commands, with the webcam on.
TEST_F(RecorderRoad, WithTheWebcamOnTheRecordingHasAWebcamMovieAndThePreviewFloats) {
    QTest::mouseClick(bar->cameraIndicator(), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return bar->popover(views::RecorderModel::Panel::webcamPicker) != nullptr; }));
    EXPECT_TRUE(bar->model().showWebcam());
    ASSERT_TRUE(
        waitUntil([&] { return preview->isVisible() && !preview->previewView()->picture().isNull(); }));
    bar->model().setShown(views::RecorderModel::Panel::webcamPicker, false);

    const fs::path folder = recordWithTheBar(false, true);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folderCount(recordings.path()), 1);
    const bool webcamMovie =
        fs::is_regular_file(folder / "webcam_with_mic.mov") || fs::is_regular_file(folder / "webcam.mov");
    EXPECT_TRUE(webcamMovie);
    // After the recording the preview has its camera again.
    EXPECT_TRUE(waitUntil([&] { return preview->hasRunningCamera(); }, 5000));
}

// A window of new noise every 50 ms: the screen movie grows by about a megabyte a second.
class NoiseWindow : public QWidget {
public:
    NoiseWindow() : picture_(400, 300, QImage::Format_RGB32) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(300, 300, 400, 300);
        connect(&timer_, &QTimer::timeout, this, [this] { update(); });
        timer_.start(50);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        for (int y = 0; y < picture_.height(); ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(picture_.scanLine(y));
            for (int x = 0; x < picture_.width(); ++x) line[x] = (seed_ = seed_ * 1664525u + 1013904223u) >> 8;
        }
        QPainter(this).drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
    QTimer timer_;
    std::uint32_t seed_ = 7;
};

// The top-level windows of the X server, bottom to top.
std::vector<xcb_window_t> stackingOrder() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::vector<xcb_window_t> order;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        order.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    xcb_disconnect(c);
    return order;
}

// The disk fills up while recording from the bar: the recording stops by itself, the alert
// says why at once, and the export window that opens on what was kept stays behind it.
TEST_F(RecorderRoad, AFullDiskStopsTheRecordingAndTheAlertStaysInFront) {
    CaptureEngine& engine = CaptureEngine::shared();
    NoiseWindow noise;
    runFor(300);
    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return engine.isRecording(); }));
    const fs::path folder = *engine.recordingFolderURL();
    std::optional<bool> recordingWhenTheAlertCame;
    {
        // Files may grow to 1 MB from now on (as on a disk that is nearly full).
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = 1024 * 1024;
        setrlimit(RLIMIT_FSIZE, &limited);
        EXPECT_TRUE(waitUntil(
            [&] {
                if (bar->errorAlert() && !recordingWhenTheAlertCame) recordingWhenTheAlertCame = engine.isRecording();
                return !engine.isRecording();
            },
            30000))
            << "the recording stopped by itself";
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    ASSERT_TRUE(waitUntil([&] { return bar->errorAlert() != nullptr; }, 3000));
    EXPECT_TRUE(recordingWhenTheAlertCame.value_or(true)) << "the alert came with the failure, not after the stop";
    EXPECT_EQ(bar->errorAlert()->informativeText().toStdString(),
              "The recording could not be written to \u201C" + folder.string() + "\u201D: File too large.");

    // The export window opens on the recording that was kept, behind the alert.
    QWidget* exportWindow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        exportWindow = app->window("export");
        return exportWindow && exportWindow->isVisible();
    }));
    runFor(300);
    ASSERT_TRUE(bar->errorAlert());
    const auto order = stackingOrder();
    const auto at = [&](QWidget* w) {
        return std::find(order.begin(), order.end(), static_cast<xcb_window_t>(w->windowHandle()->winId())) -
               order.begin();
    };
    EXPECT_GT(at(bar->errorAlert()), at(exportWindow));
    EXPECT_TRUE(fs::is_regular_file(folder / "screen.mov"));
    EXPECT_TRUE(fs::is_regular_file(folder / "cursor.json"));
    bar->errorAlert()->close();
}

QAbstractButton* buttonNamed(QWidget* root, const QString& name) {
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->accessibleName() == name && button->isVisible()) return button;
    return nullptr;
}

// The recordings folder on a drive that refuses to set modes (EPERM, as the kernel's vfat and
// exFAT refuse modes they cannot store): the recording's files are all written, and both exports
// of the export window work on them, the quick export with the cursor the recording tracked.
TEST_F(RecorderRoad, OnADriveThatRefusesModesTheRecordingsFilesAndExportsAreWritten) {
    const test::FuseFolder drive(test::FuseFolder::Kind::modesRefused, recordings / "usb");
    if (!drive.failure().empty()) GTEST_SKIP() << drive.failure();
    QSettings().setValue(QString::fromLatin1(kSaveLocationKey),
                         QString::fromStdString(drive.path().string()));
    const fs::path folder = recordWithTheBar(false);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.parent_path(), drive.path());
    for (const char* file : {"screen.mov", "cursor.json", "recording_info.json"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    const fs::path timeline = folder / recording::basicTimelineFileName(folder);
    EXPECT_TRUE(waitUntil([&] { return fs::is_regular_file(timeline); }, 20000)) << timeline;
    EXPECT_EQ(CursorMetadata::read(folder / "cursor.json").clickEvents().size(), 1u);

    auto* exportWindow = dynamic_cast<views::FCPExportView*>(app->window("export"));
    ASSERT_TRUE(exportWindow && exportWindow->settingsView());
    views::ExportSettingsView* settings = exportWindow->settingsView();
    const ExportSettingsModel& model = settings->model();
    EXPECT_TRUE(model.state().hasCursorMetadata);
    // The quick export's switch opens its section.
    for (auto* quick : settings->findChildren<views::OrvaneToggle*>())
        if (quick->accessibleName().startsWith(QStringLiteral("Quick Export")))
            QTest::mouseClick(quick, Qt::LeftButton, {}, quick->switchRect().center().toPoint());
    ASSERT_TRUE(model.state().quickSettings.isEnabled);
    // One export at a time, as the window allows.
    for (const char* name : {"Export to FCP", "Export video file"}) {
        QAbstractButton* button = buttonNamed(settings, QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(
            waitUntil([&] { return !model.state().isExporting && !model.state().isQuickExporting; }, 180000))
            << name;
    }
    const ExportSettingsState& state = model.state();
    EXPECT_EQ(state.errorMessage.value_or(""), "");
    ASSERT_TRUE(state.exportResult);
    EXPECT_TRUE(fs::is_regular_file(state.exportResult->fcpxmlURL));
    EXPECT_TRUE(state.exportResult->cursorVideoURL &&
                fs::is_regular_file(*state.exportResult->cursorVideoURL));
    EXPECT_EQ(state.quickErrorMessage.value_or(""), "");
    ASSERT_TRUE(state.quickExportResultURL);
    EXPECT_TRUE(fs::is_regular_file(*state.quickExportResultURL));
    EXPECT_EQ(state.quickExportWarnings, std::vector<std::string>{}) << "the cursor is drawn in";
}

// A recordings folder that cannot take the recording's files (a full disk, which still makes
// folders) is refused at Record, before anything records: the alert names the folder and why.
TEST_F(RecorderRoad, AFolderThatCannotTakeTheRecordingIsRefusedBeforeItStarts) {
    const test::FullDisk full(recordings / "full", 64 * 1024);
    if (!full.failure().empty()) GTEST_SKIP() << full.failure();
    full.fillLeaving(0);
    QSettings().setValue(QString::fromLatin1(kSaveLocationKey), QString::fromStdString(full.path().string()));
    CaptureEngine& engine = CaptureEngine::shared();
    bool everRecording = false;
    QObject context;
    QObject::connect(&engine, &CaptureEngine::isRecordingChanged, &context,
                     [&] { everRecording = everRecording || engine.isRecording(); });
    QTest::mouseClick(bar->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bar->errorAlert() != nullptr; }));
    EXPECT_EQ(bar->errorAlert()->informativeText().toStdString(),
              "The recording could not be created in \u201C" + full.path().string() +
                  "\u201D: No space left on device.");
    EXPECT_FALSE(everRecording || engine.isRecording()) << "the recording never ran";
    EXPECT_TRUE(bar->toolbar()->isVisible());
    for (const auto& entry : fs::directory_iterator(full.path()))
        EXPECT_EQ(entry.path().filename(), ".filler") << "nothing of the refused recording stays";
    bar->errorAlert()->close();
}

}  // namespace
}  // namespace vistrel
