// The process entry: the self-test when asked for (before any display connection, so it runs
// without one), otherwise the application with its recorder bar.
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QThreadPool>
#include <QTimer>

#include "app/AppDelegate.h"
#include "app/MigrationTestReport.h"
#include "app/OrvaneVistrelApp.h"
#include "app/SingleInstance.h"
#include "app/UpdaterManager.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"
#include "core/services/FeedbackService.h"
#include "core/support/Log.h"
#include "core/support/MemoryPolicy.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "views/export/RecordingFacts.h"
#include "views/export/RecordingItem.h"
#include "views/overlays/LiveOverlays.h"
#include "views/recorder/WebcamPreviewController.h"

int main(int argc, char** argv) {
    using namespace vistrel;
    // Pictures reuse the memory freed by the ones before; it goes back to the system once each
    // recording, export or window is done.
    setMemoryPolicy();
    installFileSizeLimitHandler();
    if (hasMigrationTestArgument(std::vector<std::string>(argv, argv + argc)))
        return runFCPXMLMigrationTest();

    // The settings' store: ~/.config/Orvane/OrvaneVistrel.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvaneVistrel"));
    // The installed desktop entry (its StartupWMClass is the windows' class, the name above).
    QGuiApplication::setDesktopFileName(QStringLiteral(VISTREL_DESKTOP_ID));
    QApplication qtApp(argc, argv);
    designkit::applyOrvaneApplicationStyle(qtApp);
    // Project documents named on the command line (the desktop entry passes the files opened
    // with the application) open in editor windows.
    QStringList documents = QCoreApplication::arguments().mid(1);
    documents.removeIf([](const QString& argument) { return argument.startsWith(QLatin1Char('-')); });
    // Already running on this display: that application opens the documents or shows its bar,
    // and this launch ends.
    if (SingleInstance::activateRunning(SingleInstance::defaultName(), 1000, documents)) return 0;

    CaptureEngine& engine = CaptureEngine::shared();
    // Trackers, microphone, second input, webcam and the live overlays of each recording.
    CaptureComponents components = makeInputComponents();
    addLiveOverlays(components);
    engine.setComponents(std::move(components));
    UpdaterManager& updater = UpdaterManager::shared();
    AppDelegate delegate(captureEngineHooks(engine), updater);

    OrvaneVistrelApp::Services services;
    services.recordings.recordingsFolder = [&engine] {
        return engine.configuration().effectiveSaveLocation();
    };
    services.recordings.loadDuration = loadPlayableDuration;
    services.checkForUpdates = [&updater] { updater.controller().checkForUpdates(); };
    services.quit = [&delegate] { delegate.requestQuit(); };
    services.webcamPreview = &views::WebcamPreviewController::shared();
    OrvaneVistrelApp application(std::move(services));
    // SIGTERM (a session's logout) and SIGINT quit as the Quit command does: unsaved edits ask
    // first.
    installQuitSignalHandlers([&application] { application.quit(); });

    SingleInstance instance([&application](const QStringList& opened) {
        if (opened.isEmpty()) application.openWindow(QString::fromLatin1(OrvaneVistrelApp::recorderID));
        for (const QString& document : opened) application.openDocument(document.toStdString());
        log::diagnostic("➡️ Another launch handed over to this one");
    });
    application.openWindow(QString::fromLatin1(OrvaneVistrelApp::recorderID));
    // Once the event loop runs, so that a quit (a signal) also ends the alert about a document
    // that could not be opened.
    QTimer::singleShot(0, &application, [&application, documents] {
        for (const QString& document : documents) application.openDocument(document.toStdString());
    });
    delegate.applicationDidFinishLaunching();
    // Feedback an earlier run could not send goes out now, without waiting for the next one.
    QThreadPool::globalInstance()->start([] { FeedbackService::resumePendingMessages(); });
    // What exports that were killed or crashed (this application's too) left in the recordings goes
    // now, not only when the export window next lists them or an export of the recording starts.
    QThreadPool::globalInstance()->start(
        [recordings = engine.configuration().effectiveSaveLocation()] { removeDeadExportFiles(recordings); });
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}
