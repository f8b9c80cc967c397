// Writes the application's windows as PNG files for review:
//   vistrel_app_screenshots <output folder>
//     → recorder.png, export-empty.png, export-recordings.png, settings.png
// Runs on the offscreen platform with its own settings and a made-up recordings folder, so it
// never reads or changes the user's.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include "app/OrvaneVistrelApp.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "views/export/FCPExportView.h"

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
    return failures == 0 ? 0 : 1;
}
