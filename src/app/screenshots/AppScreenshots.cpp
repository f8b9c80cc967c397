// Writes the application's windows as PNG files for review:
//   vistrel_app_screenshots <output folder>
//     → export-empty.png, export-recordings.png, settings.png, settings-focus-slider.png and
//       settings-focus-toggle.png (the focus ring after Tab); the export settings of a
//       generated recording: export-recording.png, export-recording-<preset id>.png in each
//       appearance preset, export-focus-<preset id>.png (Tab on a slider of the Zoom tab: the focus
//       ring), export-focus-chip-<preset id>.png (on the open tab's chip) and
//       export-focus-menu-<preset id>.png (on the cursor tab's "Smoothing" menu),
//       export-tab-<tab>.png for each tab, export-tab-captions-uk.png (a language without its speech
//       model), export-bars-running.png (frozen
//       progress), export-bars-finished.png and export-bars-failed.png; the recorder bar in each
//       appearance preset: recorder-<preset>-<face>.png (toolbar, compact, recording, saving, every
//       popover, the two alerts) and webcam-preview-<preset>.png; and the feedback sheet in each
//       appearance preset: feedback-<empty|filled|sending|sent|queued>-<preset id>.png
// Runs on the offscreen platform with its own settings and a made-up recordings folder, so it
// never reads or changes the user's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <QPainter>

#include "app/OrvaneVistrelApp.h"
#include "app/screenshots/TabTo.h"
#include "core/capture/CaptureEngine.h"
#include "core/editor/CursorMetadata.h"
#include "core/media/Image.h"
#include "core/media/MovieWriter.h"
#include "designkit/OrvaneAppearancePreset.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/FCPExportView.h"
#include "views/feedback/FeedbackSheet.h"
#include "views/recorder/RecorderView.h"
#include "views/recorder/WebcamPreviewController.h"

namespace {

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(QWidget* window, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (!window || !window->grab().save(path)) {
        std::fprintf(stderr, "❌ could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("📁 %s\n", qPrintable(path));
    return true;
}

// A small made-up desktop movie (a window with a few lines of text on a blue desktop) with a
// quiet tone, or a webcam movie (a face-like shape), written with the media core.
void writeDemoMovie(const std::filesystem::path& path, int width, int height, bool webcam) {
    using namespace vistrel::media;
    MovieWriter writer(path);
    VideoOutput video;
    video.width = width;
    video.height = height;
    video.timeBase = {1, 10};
    writer.addVideo(video);
    writer.addAudio(AudioOutput{});
    writer.start();
    ImagePool pool(width, height);
    for (int i = 0; i < 20; ++i) {
        ImageRef picture = pool.acquire();
        QImage canvas(picture->data(), width, height, picture->stride(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        if (webcam) {
            p.fillRect(canvas.rect(), QColor(58, 64, 78));
            p.setBrush(QColor(222, 180, 150));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(width / 2.0, height * 0.42), width * 0.18, height * 0.26);
            p.setBrush(QColor(40, 90, 160));
            p.drawEllipse(QPointF(width / 2.0, height * 1.05), width * 0.36, height * 0.38);
        } else {
            QLinearGradient desktop(0, 0, width, height);
            desktop.setColorAt(0, QColor(24, 60, 120));
            desktop.setColorAt(1, QColor(80, 40, 110));
            p.fillRect(canvas.rect(), desktop);
            const QRectF window(width * 0.12, height * 0.12, width * 0.76, height * 0.7);
            p.setBrush(QColor(245, 245, 247));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(window, 10, 10);
            p.setBrush(QColor(225, 225, 230));
            p.drawRoundedRect(QRectF(window.left(), window.top(), window.width(), 34), 10, 10);
            p.setBrush(QColor(80, 80, 90));
            for (int line = 0; line < 6; ++line)
                p.drawRoundedRect(QRectF(window.left() + 30, window.top() + 60 + line * 34,
                                         window.width() * (0.35 + 0.08 * ((line * 3 + i / 5) % 5)), 12),
                                  4, 4);
        }
        p.end();
        writer.submitVideo(picture, i);
    }
    std::vector<float> tone(48000 * 2 * 2);
    for (std::size_t n = 0; n < tone.size() / 2; ++n)
        tone[2 * n] = tone[2 * n + 1] = 0.1f * static_cast<float>(std::sin(n * 2 * 3.14159265 * 330 / 48000));
    writer.writeAudio(tone.data(), static_cast<int>(tone.size() / 2));
    writer.finish();
}

void makeDemoRecording(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    writeDemoMovie(folder / "screen.mov", 1280, 720, false);
    writeDemoMovie(folder / "webcam_with_mic.mov", 320, 240, true);
    vistrel::CursorMetadata track;
    for (int i = 0; i <= 20; ++i) {
        vistrel::CursorMetadata::CursorFrame frame;
        frame.timestamp = i * 0.1;
        frame.position = {300.0 + i * 20, 400.0 - i * 6};
        frame.isClicking = i == 5;
        track.frames.push_back(frame);
    }
    track.write(folder / "cursor.json");
}

// A machine with two displays, a microphone, two more inputs and two cameras, whose screen
// stream never starts (the shots never record).
class ShowcasePlatform final : public vistrel::CapturePlatform {
public:
    vistrel::platform::ShareableContent readShareableContent() override {
        vistrel::platform::ShareableContent content;
        content.displays = {{370, "HDMI-1", {0, 0, 2560, 1440}, true},
                            {371, "eDP-1", {2560, 0, 1920, 1200}, false}};
        return content;
    }
    std::unique_ptr<vistrel::platform::ScreenStream> makeScreenStream(
        const vistrel::platform::ScreenStreamConfiguration&, vistrel::platform::ScreenStream::FrameHandler,
        vistrel::platform::ScreenStream::ErrorHandler) override {
        return nullptr;
    }
    std::unique_ptr<vistrel::platform::AudioRecording> makeSystemAudioRecording(
        vistrel::platform::AudioRecording::BufferHandler,
        vistrel::platform::AudioRecording::ErrorHandler) override {
        return nullptr;
    }
    std::vector<vistrel::CaptureDevice> audioInputDevices() override {
        return {{"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo"},
                {"alsa_input.usb-Blue_Yeti", "Yeti Stereo Microphone"},
                {"loopback", "Loopback Audio"}};
    }
    std::vector<vistrel::CaptureDevice> cameraDevices() override {
        return {{"/dev/video0", "Integrated Camera"}, {"/dev/video2", "HD Pro Webcam C920 (USB)"}};
    }
};

// The recorder bar's faces, popovers and alerts, and the webcam preview, in one preset.
int saveRecorderShots(const QString& folder, const std::string& preset) {
    using namespace vistrel;
    using Panel = views::RecorderModel::Panel;
    int failures = 0;
    CaptureEngine engine(std::make_unique<ShowcasePlatform>());
    views::RecorderServices services;
    services.engine = &engine;
    services.print = [](const std::string&) {};
    auto bar = std::make_unique<views::RecorderView>(std::move(services));
    views::RecorderModel& model = bar->model();
    bar->show();
    pump(200);
    const QString prefix = QStringLiteral("recorder-%1-").arg(QString::fromStdString(preset));
    auto shoot = [&](QWidget* widget, const char* name) {
        pump(150);
        failures += !save(widget, folder, prefix + QString::fromLatin1(name) + QStringLiteral(".png"));
    };
    shoot(bar.get(), "toolbar");

    // Devices on: the webcam with its default camera, the microphone with a level, an input.
    model.chooseMicrophone(engine.availableMicrophones().front());
    model.setCaptureMicrophone(true);
    model.setShowWebcam(true);
    model.toggleAudioInput(engine.availableAudioInputs().back());
    model.checkForRecordings();
    bar->microphoneIndicator()->levelMeter()->setLevel(0.6f);
    shoot(bar.get(), "devices");

    const std::pair<Panel, const char*> panels[] = {{Panel::displayPicker, "display-picker"},
                                                    {Panel::webcamPicker, "camera-picker"},
                                                    {Panel::microphonePicker, "microphone-picker"},
                                                    {Panel::audioPicker, "audio-picker"},
                                                    {Panel::settings, "settings"}};
    for (const auto& [panel, name] : panels) {
        model.setShown(panel, true);
        pump(100);
        shoot(bar->popover(panel), name);
        model.setShown(panel, false);
    }
    model.setCaptureMicrophone(false);
    model.setShown(Panel::microphonePicker, true);
    pump(100);
    shoot(bar->popover(Panel::microphonePicker), "microphone-picker-off");
    model.setShown(Panel::microphonePicker, false);

    model.setCompactMode(true);
    shoot(bar.get(), "compact");
    model.setCompactMode(false);

    // The recording bar as it shows while a recording runs.
    bar->toolbar()->hide();
    bar->recordingBar()->show();
    bar->pauseButton()->setSymbol(QStringLiteral("pause.fill"));
    shoot(bar->recordingBar(), "recording");
    bar->runningRow()->hide();
    bar->savingRow()->show();
    shoot(bar->recordingBar(), "saving");
    bar->savingRow()->hide();
    bar->runningRow()->show();
    bar->recordingBar()->hide();
    bar->toolbar()->show();

    engine.setLastError(CaptureError(CaptureError::Code::permissionDenied));
    shoot(bar->errorAlert(), "error-alert");
    if (bar->errorAlert()) bar->errorAlert()->close();
    // The quit question needs a running recording: the same alert, built here.
    QMessageBox quit(QMessageBox::Warning, QStringLiteral("Recording in Progress"),
                     QStringLiteral("Recording in Progress"));
    quit.setInformativeText(QStringLiteral(
        "If you quit now, the current recording will be lost. Stop the recording first to keep it."));
    quit.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    quit.addButton(QStringLiteral("Quit Without Saving"), QMessageBox::DestructiveRole);
    quit.show();
    shoot(&quit, "quit-alert");
    quit.hide();

    views::WebcamPreviewController webcam(
        [](const std::optional<CaptureDevice>&) { return platform::makeGeneratedCameraSource(320, 240, 30); },
        [] { return std::optional<CaptureDevice>(); });
    webcam.show(std::nullopt);
    pump(400);
    failures += !save(webcam.previewWindow(), folder,
                      QStringLiteral("webcam-preview-%1.png").arg(QString::fromStdString(preset)));
    webcam.hide();
    model.disappear();
    return failures;
}

QByteArray pngOf(const QPixmap& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The feedback sheet's states in one appearance preset; `windowPicture` stands for the
// attached screenshot.
int saveFeedbackSheets(const QString& folder, const QString& preset, const QByteArray& windowPicture) {
    using vistrel::FeedbackService;
    using vistrel::views::FeedbackSheet;
    int failures = 0;
    const auto sheetWith = [&](FeedbackService::SubmitResult answer, std::shared_future<void> release) {
        vistrel::views::FeedbackSheetServices services;
        services.submit = [answer, release](const vistrel::FeedbackPayload&) {
            release.wait();
            return answer;
        };
        services.diagnose = [] { return std::string("=== OrvaneVistrel Diagnose ==="); };
        services.captureScreenshot = [windowPicture](QObject*,
                                                     std::function<void(std::optional<QByteArray>)> done) {
            done(windowPicture);
        };
        services.dismissDelayMs = 600000;  // stays open for its picture
        auto* sheet = new FeedbackSheet(QStringLiteral("Recorder"), services);
        sheet->show();
        pump(100);
        return sheet;
    };
    const auto fill = [](FeedbackSheet* sheet) {
        auto* editor = sheet->findChild<QPlainTextEdit*>();
        editor->setPlainText(QStringLiteral(
            "The export stops at 80 % when the webcam is on.\nIt worked in the previous version."));
        sheet->findChild<QLineEdit*>()->setText(QStringLiteral("ada@example.org"));
        sheet->findChild<QCheckBox*>()->click();
        pump(100);
    };
    const auto name = [&](const char* state) {
        return QStringLiteral("feedback-%1-%2.png").arg(state, preset);
    };

    std::promise<void> now;
    now.set_value();
    std::shared_future<void> immediately = now.get_future().share();

    FeedbackSheet* empty = sheetWith(FeedbackService::SubmitResult::queued(), immediately);
    failures += !save(empty, folder, name("empty"));
    delete empty;

    FeedbackSheet* filled = sheetWith(FeedbackService::SubmitResult::queued(), immediately);
    fill(filled);
    failures += !save(filled, folder, name("filled"));
    delete filled;

    std::promise<void> finishSending;
    FeedbackSheet* sending =
        sheetWith(FeedbackService::SubmitResult::queued(), finishSending.get_future().share());
    fill(sending);
    sending->senden();
    pump(100);
    failures += !save(sending, folder, name("sending"));
    finishSending.set_value();
    pump(100);
    delete sending;

    const std::pair<const char*, FeedbackService::SubmitResult> outcomes[] = {
        {"sent", FeedbackService::SubmitResult::sent("k3x9q2w8e1r7t5y")},
        {"queued", FeedbackService::SubmitResult::queued()},
    };
    for (const auto& [state, answer] : outcomes) {
        FeedbackSheet* sheet = sheetWith(answer, immediately);
        fill(sheet);
        sheet->senden();
        QElapsedTimer clock;
        clock.start();
        while (sheet->status().isEmpty() && clock.elapsed() < 5000) pump(20);
        pump(100);
        failures += !save(sheet, folder, name(state));
        delete sheet;
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication::setOrganizationName(QStringLiteral("OrvaneScreenshots"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvaneVistrel"));
    QApplication qtApp(argc, argv);
    vistrel::designkit::applyOrvaneApplicationStyle(qtApp);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    QTemporaryDir sandbox;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       sandbox.filePath(QStringLiteral("config")));
    const std::filesystem::path recordings =
        sandbox.filePath(QStringLiteral("Videos/OrvaneVistrel")).toStdString();
    const std::pair<const char*, bool> made[] = {{"Recording_2025-03-14T09-26-53Z", true},
                                                 {"Recording_2025-03-15T14-02-10Z", false},
                                                 {"Recording_2025-04-02T08-45-00Z", true}};
    for (const auto& [name, webcam] : made) {
        std::filesystem::create_directories(recordings / name);
        std::ofstream(recordings / name / "screen.mov") << "movie";
        std::ofstream(recordings / name / "cursor.json") << "{}";
        if (webcam) std::ofstream(recordings / name / "webcam_with_mic.mov") << "movie";
    }

    vistrel::OrvaneVistrelApp::Services services;
    services.recordings.recordingsFolder = [recordings] { return recordings; };
    services.recordings.loadDuration = [](const std::filesystem::path& movie) -> std::optional<double> {
        if (movie.parent_path().filename() == "Recording_2025-03-15T14-02-10Z") return std::nullopt;
        return movie.parent_path().filename() == "Recording_2025-04-02T08-45-00Z" ? 3725.0 : 59.9;
    };
    vistrel::OrvaneVistrelApp app(std::move(services));

    int failures = 0;
    for (const auto& preset : vistrel::designkit::OrvaneAppearancePreset::builtIn()) {
        QSettings settings;
        // Each preset's bar starts from the recorder's defaults.
        for (const QString& key : settings.allKeys())
            if (key.startsWith(QStringLiteral("OrvaneVistrel."))) settings.remove(key);
        settings.setValue(QString::fromLatin1(vistrel::kSaveLocationKey),
                          QString::fromStdString(recordings.string()));
        vistrel::designkit::applyAppearancePreset(settings, preset);
        failures += saveRecorderShots(folder, preset.id);
    }

    auto* exporter = qobject_cast<vistrel::views::FCPExportView*>(
        app.openWindow(QString::fromLatin1(vistrel::OrvaneVistrelApp::exportID)));
    // At its own size: the offscreen screen is narrower than the window, which opens no larger
    // than the screen.
    if (exporter)
        exporter->resize(vistrel::views::FCPExportView::defaultWidth,
                         vistrel::views::FCPExportView::defaultHeight);
    pump(200);
    failures += !save(exporter, folder, QStringLiteral("export-empty.png"));
    if (exporter) exporter->showSidebar();
    pump(800);
    failures += !save(exporter, folder, QStringLiteral("export-recordings.png"));

    // The export settings of a real (generated) recording.
    const std::filesystem::path demo = recordings / "Recording_2025-05-20T16-40-12Z";
    try {
        makeDemoRecording(demo);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "❌ could not make the demo recording: %s\n", error.what());
        return 1;
    }
    using vistrel::ExportSettingsState;
    using vistrel::ExportSettingsTab;
    if (exporter) {
        exporter->resize(1100, 860);
        exporter->setSelectedRecordingURL(demo);
        auto* view = exporter->settingsView();
        pump(300);
        QElapsedTimer clock;
        clock.start();
        while (view && (view->model().webcamThumbnail().isNull() || view->model().state().duration <= 0) &&
               clock.elapsed() < 10000)
            pump(50);
        pump(600);  // the preview's first picture
        auto& model = view->model();
        auto tabShot = [&](std::optional<ExportSettingsTab> tab, const QString& name) {
            model.update([&](ExportSettingsState& s) { s.activeTab = tab; });
            pump(400);
            failures += !save(exporter, folder, name);
        };
        for (const auto& preset : vistrel::designkit::OrvaneAppearancePreset::builtIn()) {
            vistrel::designkit::OrvaneAppearance::shared().apply(preset);
            pump(100);
            tabShot(ExportSettingsTab::zoom,
                    QStringLiteral("export-recording-%1.png").arg(QString::fromStdString(preset.id)));
            const QString id = QString::fromStdString(preset.id);
            if (vistrel::screenshots::tabTo(exporter, QStringLiteral("Scale"))) {
                pump(150);
                failures += !save(exporter, folder, QStringLiteral("export-focus-%1.png").arg(id));
            }
            if (vistrel::screenshots::tabTo(exporter, QStringLiteral("Zoom"))) {
                pump(150);
                failures += !save(exporter, folder, QStringLiteral("export-focus-chip-%1.png").arg(id));
            }
            model.update([](ExportSettingsState& s) { s.activeTab = ExportSettingsTab::cursor; });
            pump(400);
            if (vistrel::screenshots::tabTo(exporter, QStringLiteral("Smoothing"))) {
                pump(150);
                failures += !save(exporter, folder, QStringLiteral("export-focus-menu-%1.png").arg(id));
            }
            exporter->setFocus(Qt::OtherFocusReason);  // the window holds the keyboard again: no ring
        }
        vistrel::designkit::OrvaneAppearance::shared().apply(
            vistrel::designkit::OrvaneAppearancePreset::emberColors());
        // At the window's own size with the recordings hidden, as it opens.
        exporter->toggleSidebar();
        exporter->resize(vistrel::views::FCPExportView::defaultWidth,
                         vistrel::views::FCPExportView::defaultHeight);
        pump(400);
        tabShot(std::nullopt, QStringLiteral("export-recording.png"));
        exporter->resize(1100, 860);
        model.update([](ExportSettingsState& s) {
            s.settings.includeCaptions = true;
            s.settings.backgroundStyle = vistrel::BackgroundStyle::gradient;
            s.settings.cursorRenderMode = vistrel::CursorRenderMode::overlay;
            s.settings.zoomEffectType = vistrel::ZoomEffectType::callout;
        });
        for (auto tab : vistrel::allCases<ExportSettingsTab>())
            tabShot(tab, QStringLiteral("export-tab-%1.png")
                             .arg(QString::fromUtf8(vistrel::rawValue(tab).data()).toLower()));
        model.update([](ExportSettingsState& s) { s.settings.captionLocale = "en-GB"; });
        tabShot(ExportSettingsTab::captions, QStringLiteral("export-tab-captions-uk.png"));
        model.update([](ExportSettingsState& s) { s.settings.captionLocale = "en-US"; });

        model.update([&](ExportSettingsState& s) {
            s.activeTab.reset();
            s.quickSettings.isEnabled = true;
            s.isExportingGIF = true;
            s.gifExportProgress = 0.42;
            s.isQuickExporting = true;
            s.quickExportProgress = 0.61;
            s.quickExportStatus = "Rendering video: 19%";
            s.isExporting = true;
            s.exportProgress = 0.3;
            s.exportStatus = "Rendering cursor: 25%";
        });
        pump(150);
        failures += !save(exporter, folder, QStringLiteral("export-bars-running.png"));
        model.update([&](ExportSettingsState& s) {
            s.isExportingGIF = s.isQuickExporting = s.isExporting = false;
            s.gifExportResultURL = demo / (demo.filename().string() + ".gif");
            s.quickExportResultURL = demo / (demo.filename().string() + "_QuickExport.mp4");
            s.quickExportWarnings = {
                "No captions were burnt in — Speech recognition isn't available for this "
                "language right now.",
                "No captions were burnt in — no speech was transcribed."};
            vistrel::ExportService::TimelineExportResult result;
            result.fcpxmlURL = demo / "Recording.fcpxml";
            result.screenVideoURL = demo / "screen.mov";
            s.exportResult = result;
            s.captionWarning = "Exported without captions — No speech was recognized in the recording.";
        });
        pump(150);
        failures += !save(exporter, folder, QStringLiteral("export-bars-finished.png"));
        model.update([&](ExportSettingsState& s) {
            s.gifExportResultURL.reset();
            s.quickExportResultURL.reset();
            s.quickExportWarnings.clear();
            s.exportResult.reset();
            s.gifErrorMessage = "The source video has no video track.";
            s.quickErrorMessage = "The recording folder has no screen.mov to export.";
            s.errorMessage = "Recording incomplete — missing file: screen.mov";
        });
        pump(150);
        failures += !save(exporter, folder, QStringLiteral("export-bars-failed.png"));
    }

    QWidget* settings = app.openWindow(QString::fromLatin1(vistrel::OrvaneVistrelApp::settingsID));
    pump(200);
    failures += !save(settings, folder, QStringLiteral("settings.png"));
    // The focus ring after Tab on the transparency slider and on a switch.
    for (const auto& [name, file] : {std::pair{"Window Transparency", "settings-focus-slider.png"},
                                     std::pair{"Click ripple", "settings-focus-toggle.png"}}) {
        if (!settings || !vistrel::screenshots::tabTo(settings, QString::fromLatin1(name))) {
            ++failures;
            continue;
        }
        pump(100);
        failures += !save(settings, folder, QString::fromLatin1(file));
    }

    const QByteArray windowPicture = pngOf(exporter ? exporter->grab() : QPixmap());
    for (const auto& preset : vistrel::designkit::OrvaneAppearancePreset::builtIn()) {
        QSettings store;
        vistrel::designkit::applyAppearancePreset(store, preset);
        store.sync();
        vistrel::designkit::OrvaneAppearance::shared().notifyChanged();
        failures += saveFeedbackSheets(folder, QString::fromStdString(preset.id), windowPicture);
    }
    return failures == 0 ? 0 : 1;
}
