#include <functional>

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "app/AppDelegate.h"
#include "app/UpdaterManager.h"

namespace vistrel {
namespace {

struct IdleUpdater final : UpdaterController {
    int starts = 0;
    void startUpdater() override { ++starts; }
    void checkForUpdates() override {}
};

// A capture engine whose recording finishes its files only when the test says so.
struct FakeEngine {
    bool recording = false;
    int permissionRequests = 0;
    int stops = 0;
    int stopsAndWaits = 0;
    std::function<void()> pendingStopDone;

    CaptureEngineHooks hooks() {
        return {[this] { ++permissionRequests; }, [this] { return recording; },
                [this](std::function<void()> done) {
                    ++stops;
                    pendingStopDone = std::move(done);
                },
                [this] {
                    ++stopsAndWaits;
                    recording = false;
                }};
    }
    void finishStop() {
        recording = false;
        if (pendingStopDone) std::exchange(pendingStopDone, nullptr)();
    }
};

// The updater's delayed start outlives a test (as the shared manager outlives the process).
UpdaterManager& testUpdater() {
    static auto* manager = new UpdaterManager(std::make_unique<IdleUpdater>());
    return *manager;
}

class AppDelegateTest : public testing::Test {
protected:
    UpdaterManager& updater = testUpdater();
    FakeEngine engine;
};

TEST_F(AppDelegateTest, ClosingTheLastWindowDoesNotQuit) {
    AppDelegate delegate(engine.hooks(), updater);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, QuitWithoutARecordingIsImmediate) {
    AppDelegate delegate(engine.hooks(), updater);
    QTimer::singleShot(0, &delegate, &AppDelegate::requestQuit);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(delegate.isQuitDeferred()) << "the quit waited for a recording that was not there";
    EXPECT_EQ(engine.stops, 0);
    delegate.applicationWillTerminate();
    EXPECT_EQ(engine.stopsAndWaits, 0);
}

TEST_F(AppDelegateTest, QuitWhileRecordingWaitsForTheRecordingsFiles) {
    engine.recording = true;
    AppDelegate delegate(engine.hooks(), updater);
    bool loopRanOnAfterQuit = false;
    QTimer::singleShot(0, &delegate, &AppDelegate::requestQuit);
    QTimer::singleShot(0, &delegate, &AppDelegate::requestQuit);  // a second quit changes nothing
    QTimer::singleShot(300, &delegate, [&] {
        loopRanOnAfterQuit = true;
        engine.finishStop();
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(loopRanOnAfterQuit) << "the quit went ahead before the recording was finished";
    EXPECT_TRUE(delegate.isQuitDeferred());
    EXPECT_EQ(engine.stops, 1);
    delegate.applicationWillTerminate();
    EXPECT_EQ(engine.stopsAndWaits, 0) << "nothing left to finish";
}

TEST_F(AppDelegateTest, AStopThatTakesTooLongIsFinishedAfterTheLoop) {
    engine.recording = true;
    AppDelegate delegate(engine.hooks(), updater);
    delegate.quitTimeLimitMs = 200;
    QTimer::singleShot(0, &delegate, &AppDelegate::requestQuit);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_EQ(engine.stops, 1);
    EXPECT_EQ(engine.stopsAndWaits, 0);
    delegate.applicationWillTerminate();
    EXPECT_EQ(engine.stopsAndWaits, 1);
}

TEST_F(AppDelegateTest, LaunchAsksForPermissionAndClosesRestoredExportWindows) {
    AppDelegate delegate(engine.hooks(), updater);
    QWidget restored;
    restored.setWindowTitle("Export to Final Cut Pro");
    restored.show();
    QWidget other;
    other.setWindowTitle("Export to Final Cut Pro (old)");
    other.show();
    QWidget later;
    later.setWindowTitle("Export to Final Cut Pro");

    delegate.applicationDidFinishLaunching();
    // Opened by its user before the pass comes (a busy machine holds the loop past 0.1 s).
    QWidget early;
    early.setWindowTitle("Export to Final Cut Pro");
    early.show();
    EXPECT_EQ(engine.permissionRequests, 0) << "asked on the next turn, not inside the launch";
    // Waits for the delegate's own steps, however long a busy machine keeps the loop from them.
    const auto waitUntil = [](const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    };
    ASSERT_TRUE(waitUntil([&] { return engine.permissionRequests == 1 && !restored.isVisible(); }))
        << engine.permissionRequests << " requests, the restored window " << restored.isVisible();
    EXPECT_TRUE(other.isVisible());
    EXPECT_TRUE(early.isVisible()) << "an export window opened after launch, before the pass, stays";
    // A window opened after that pass stays, also past the moment a second pass would have come.
    later.show();
    bool pastAnotherPass = false;
    QTimer::singleShot(2 * AppDelegate::closeRestoredExportWindowsAfterMs, [&] { pastAnotherPass = true; });
    ASSERT_TRUE(waitUntil([&] { return pastAnotherPass; }));
    EXPECT_TRUE(later.isVisible()) << "an export window opened after launch stays";
    EXPECT_EQ(engine.permissionRequests, 1);
}

}  // namespace
}  // namespace vistrel
