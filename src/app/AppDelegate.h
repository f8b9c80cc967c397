#pragma once

#include <functional>

#include <QObject>

namespace vistrel {

class CaptureEngine;
class UpdaterManager;

// What the delegate needs of the capture engine.
struct CaptureEngineHooks {
    std::function<void()> requestPermission;
    // True while a recording runs or its stop is still finishing.
    std::function<bool()> isBusy;
    // Stops the recording; `done` runs on the main thread once the movies are finished.
    std::function<void(std::function<void()> done)> stop;
    // Stops and finishes a recording before returning (the event loop no longer runs).
    std::function<void()> stopAndWait;
};

// The hooks of a real capture engine (the application passes CaptureEngine::shared()).
CaptureEngineHooks captureEngineHooks(CaptureEngine& engine);

// The application's launch and quit handling.
//
// Launch: asks the capture engine for permission (on the next turn of the event loop), closes
// the windows titled "Export to Final Cut Pro" that were shown when launching finished (restored
// ones) 0.1 s after launch, and starts the updater 3 s after launch. The self-test argument is
// handled in main(), before any of this.
//
// Quit: closing the last window never quits. A quit requested while a recording runs is held
// back until the capture engine has finished the recording's files, or until `quitTimeLimitMs`
// has passed; what is still unfinished then is finished by applicationWillTerminate() after the
// event loop ended. So quitting never leaves a recording without its movie index.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(CaptureEngineHooks engine, UpdaterManager& updater, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Runs after the event loop has returned.
    void applicationWillTerminate();

    // The standard Quit command (and SIGINT/SIGTERM): quits, after the recording's stop when
    // one runs.
    void requestQuit();
    bool isQuitDeferred() const { return quitDeferred_; }

    int quitTimeLimitMs = 15000;

    static constexpr int closeRestoredExportWindowsAfterMs = 100;

signals:
    // The quit was held back for a running recording.
    void quitDeferred();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishQuit();

    CaptureEngineHooks engine_;
    UpdaterManager& updater_;
    bool quitDeferred_ = false;
    bool quitAllowed_ = false;
};

// Routes SIGINT and SIGTERM to `quit` on the main thread (through a self-pipe).
void installQuitSignalHandlers(std::function<void()> quit);

// A write past the file-size limit (ulimit -f) fails with "File too large", reported as any failed
// write is (a full disk), instead of the signal ending the process in the middle of an export.
// A handler that does nothing rather than an ignored signal: programs this one starts get the
// usual behaviour back when they are executed.
void installFileSizeLimitHandler();

}  // namespace vistrel
