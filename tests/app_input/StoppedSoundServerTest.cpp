// The real application with a sound server of the test's own that stops answering (SIGSTOP)
// while the bar shows and while a recording runs: SIGTERM still ends the application at once,
// having finished the recording.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <filesystem>

#include "PrivateDisplay.h"
#include "PrivateSoundServer.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"

namespace vistrel {
namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

TEST(StoppedSoundServer, SigtermEndsTheApplicationWhetherItsBarShowsOrItRecords) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "the bar shows");
        test::PrivateDisplay display({});
        ASSERT_FALSE(display.name().empty()) << display.error();
        test::PrivateSoundServer server({});
        ASSERT_FALSE(server.address().empty()) << server.error();
        test::TempDir home;
        QProcessEnvironment extra = test::recordingHome(home.path(), server.address());
        extra.insert("VISTREL_DEBUG_LOG", "1");
        test::RunningApp app(display.name(), home.path(), {}, extra);
        const QString bar = app.waitForWindow("Record");
        ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
        const pid_t pid = app.processId().toInt();
        // The bar keeps system audio connected.
        ASSERT_TRUE(waitFor([&] {
            const auto streams = server.recordStreamsOf(pid);
            return std::find(streams.begin(), streams.end(), "System Audio") != streams.end();
        })) << app.output().toStdString();
        if (recording) {
            const std::optional<QRect> toolbar =
                app.waitForGeometry(bar, [](const QRect& g) { return test::bar::placed(g, 1920); });
            ASSERT_TRUE(toolbar) << test::describe(toolbar);
            app.click({toolbar->right() + 1 - test::bar::kRecordFromRight,
                       test::bar::kFaceTop + test::bar::kButtonsBelowFaceTop});
            ASSERT_TRUE(waitFor([&] { return app.output().contains("Recording session started"); }))
                << app.output().toStdString();
        }
        server.pause();
        // Bounded far above what quitting takes, far below a wait for the server.
        EXPECT_TRUE(app.terminate(20000)) << "SIGTERM left the application running:\n"
                                          << app.output().right(3000).toStdString();
        server.resume();
        if (recording) {
            EXPECT_TRUE(app.output().contains("Video writer finished successfully")) << app.output().toStdString();
        }
    }
}

}  // namespace
}  // namespace vistrel
