// Writes the application's windows as PNG files for review:
//   vistrel_app_screenshots <output folder>
//     → export-empty.png, export-recordings.png, settings.png, and the recorder bar in each
//       appearance preset: recorder-<preset>-<face>.png (toolbar, compact, recording, saving, every
//       popover, the two alerts) and webcam-preview-<preset>.png
// Runs on the offscreen platform with its own settings and a made-up recordings folder, so it
// never reads or changes the user's.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include "app/OrvaneVistrelApp.h"
#include "core/capture/CaptureEngine.h"
#include "designkit/OrvaneAppearancePreset.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "views/export/FCPExportView.h"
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
    pump(200);
    failures += !save(exporter, folder, QStringLiteral("export-empty.png"));
    if (exporter) exporter->showSidebar();
    pump(800);
    failures += !save(exporter, folder, QStringLiteral("export-recordings.png"));

    QWidget* settings = app.openWindow(QString::fromLatin1(vistrel::OrvaneVistrelApp::settingsID));
    pump(200);
    failures += !save(settings, folder, QStringLiteral("settings.png"));
    return failures == 0 ? 0 : 1;
}
