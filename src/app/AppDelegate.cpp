#include "app/AppDelegate.h"

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "app/OrvaneVistrelApp.h"
#include "app/UpdaterManager.h"
#include "core/capture/CaptureEngine.h"
#include "core/support/Log.h"

namespace vistrel {

CaptureEngineHooks captureEngineHooks(CaptureEngine& engine) {
    return {
        [&engine] { engine.requestPermission(); },
        [&engine] { return engine.isRecording() || engine.isStopping(); },
        [&engine](std::function<void()> done) { engine.stopCapture(std::move(done)); },
        [&engine] { engine.stopCaptureAndWait(); },
    };
}

AppDelegate::AppDelegate(CaptureEngineHooks engine, UpdaterManager& updater, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), updater_(updater) {
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    qApp->installEventFilter(this);
}

AppDelegate::~AppDelegate() {
    if (qApp) qApp->removeEventFilter(this);
}

void AppDelegate::applicationDidFinishLaunching() {
    if (engine_.requestPermission) QTimer::singleShot(0, this, [this] { engine_.requestPermission(); });
    // Only the export windows shown when launching finished are restored ones: one the user opens
    // before the pass comes (a busy machine holds the loop past 0.1 s) stays open.
    std::vector<QPointer<QWidget>> restored;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == QLatin1String(OrvaneVistrelApp::exportTitle))
            restored.emplace_back(window);
    }
    QTimer::singleShot(closeRestoredExportWindowsAfterMs, this, [restored = std::move(restored)] {
        for (const QPointer<QWidget>& window : restored) {
            if (window && window->isVisible()) window->close();
        }
    });
    updater_.startDelayed();
}

void AppDelegate::requestQuit() { QCoreApplication::quit(); }

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != qApp || event->type() != QEvent::Quit || quitAllowed_) return false;
    if (!engine_.isBusy || !engine_.isBusy()) return false;
    if (!quitDeferred_) {
        quitDeferred_ = true;
        log::diagnostic("⏳ Finishing the recording before quitting...");
        if (engine_.stop) engine_.stop([this] { finishQuit(); });
        QTimer::singleShot(quitTimeLimitMs, this, &AppDelegate::finishQuit);
        emit quitDeferred();
    }
    event->ignore();
    return true;  // held back until the recording's files are finished
}

void AppDelegate::finishQuit() {
    if (quitAllowed_) return;
    quitAllowed_ = true;
    QCoreApplication::quit();
}

void AppDelegate::applicationWillTerminate() {
    // The time limit passed, or the loop ended some other way: finish the recording here.
    if (engine_.isBusy && engine_.isBusy() && engine_.stopAndWait) engine_.stopAndWait();
}

namespace {
int signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

void onFileSizeLimit(int) {}
}  // namespace

void installFileSizeLimitHandler() {
    struct sigaction action {};
    action.sa_handler = onFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

void installQuitSignalHandlers(std::function<void()> quit) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [quit = std::move(quit)] {
        char byte;
        [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
        quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace vistrel
