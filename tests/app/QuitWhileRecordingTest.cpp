#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include "SettingsSandbox.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "app/AppDelegate.h"
#include "app/UpdaterManager.h"
#include "core/capture/CaptureEngine.h"
#include "core/media/MovieFacts.h"

namespace vistrel {
namespace {

struct SilentUpdater final : UpdaterController {
    void startUpdater() override {}
    void checkForUpdates() override {}
};

void runFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Quitting the application in the middle of a real recording: the event loop ends only after
// the capture engine has finished the screen movie, which then reads back whole.
TEST(QuitWhileRecording, TheRecordingIsFinishedBeforeTheApplicationEnds) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::SettingsSandbox sandbox;
    test::TempDir recordings;
    QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings.path().string()));

    CaptureEngine engine;
    engine.requestPermission();
    ASSERT_TRUE(engine.hasPermission());
    engine.configuration().frameRate = 10;
    engine.configuration().captureSystemAudio = false;
    bool started = false;
    std::exception_ptr error;
    engine.startCapture(std::nullopt, std::nullopt, {}, Rect{{0, 0}, {320, 180}}, [&](std::exception_ptr e) {
        error = e;
        started = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!started && clock.elapsed() < 15000) runFor(20);
    ASSERT_TRUE(started);
    ASSERT_EQ(error, nullptr);
    runFor(1200);
    ASSERT_TRUE(engine.isRecording());

    static auto* updater = new UpdaterManager(std::make_unique<SilentUpdater>());
    AppDelegate delegate(captureEngineHooks(engine), *updater);
    bool stillRecordingWhenTheLoopEnded = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &delegate,
                     [&] { stillRecordingWhenTheLoopEnded = engine.isRecording() || engine.isStopping(); });
    QTimer::singleShot(0, &delegate, &AppDelegate::requestQuit);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(delegate.isQuitDeferred());
    EXPECT_FALSE(stillRecordingWhenTheLoopEnded);
    delegate.applicationWillTerminate();

    ASSERT_TRUE(engine.outputURL());
    const auto facts = media::probeMovie(*engine.outputURL());
    EXPECT_TRUE(facts.hasVideo());
    EXPECT_GT(facts.duration, 0.0);
}

}  // namespace
}  // namespace vistrel
