// Writes the application's windows as PNG files for review:
//   vistrel_app_screenshots <output folder>
//     → recorder.png, export-empty.png, export-recordings.png, settings.png, and the feedback
//       sheet in each appearance preset: feedback-<empty|filled|sending|sent|queued>-<preset id>.png
// Runs on the offscreen platform with its own settings and a made-up recordings folder, so it
// never reads or changes the user's.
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
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include "app/OrvaneVistrelApp.h"
#include "designkit/OrvaneAppearancePreset.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "views/export/FCPExportView.h"
#include "views/feedback/FeedbackSheet.h"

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
    QWidget* recorder = app.openWindow(QString::fromLatin1(vistrel::OrvaneVistrelApp::recorderID));
    pump(200);
    failures += !save(recorder, folder, QStringLiteral("recorder.png"));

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
