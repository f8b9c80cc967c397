// The real application with a sound server of the test's own that stops answering (SIGSTOP)
// while the bar shows, while a recording runs and while the export window's preview plays it:
// SIGTERM still ends the application at once, having finished the recording.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "PreviewOnScreen.h"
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

TEST(StoppedSoundServer, SigtermEndsTheApplicationWhetherItsBarShowsItRecordsOrItsPreviewPlays) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    enum class State { barShows, recording, previewPlays };
    for (const State state : {State::barShows, State::recording, State::previewPlays}) {
        SCOPED_TRACE(state == State::barShows    ? "the bar shows"
                     : state == State::recording ? "recording"
                                                 : "the export window's preview plays");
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
        if (state != State::barShows) {
            const std::optional<QRect> toolbar =
                app.waitForGeometry(bar, [](const QRect& g) { return test::bar::placed(g, 1920); });
            ASSERT_TRUE(toolbar) << test::describe(toolbar);
            app.click(test::bar::recordButton(*toolbar));
            ASSERT_TRUE(waitFor([&] { return app.output().contains("Recording session started"); }))
                << app.output().toStdString();
            if (state == State::previewPlays) {
                // A recording of three seconds with system audio (the null sink's silence): its
                // preview still plays when the server stops.
                QThread::msleep(3000);
                const std::optional<QRect> capsule =
                    app.waitForGeometry(bar, [&](const QRect& g) { return g.width() < toolbar->width(); });
                ASSERT_TRUE(capsule) << test::describe(capsule);
                app.click(test::bar::stopButton(*capsule));
                const QString exporter = app.waitForWindow("Export to Final Cut Pro", 60000);
                ASSERT_FALSE(exporter.isEmpty()) << app.output().toStdString();
                // The preview shows the recording once its facts are read: then its play button
                // is there. A click that came before the button was ready is made again; one
                // that started the preview is never repeated (it would pause it).
                const auto previewSoundPlays = [&] {
                    const auto streams = server.playbackStreamsOf(pid);
                    return std::find(streams.begin(), streams.end(), "Preview") != streams.end();
                };
                const auto started = [&] { return app.output().contains("The preview plays"); };
                for (int click = 0; click < 3 && !started(); ++click) {
                    std::optional<QPoint> play;
                    ASSERT_TRUE(waitFor([&] {
                        const std::optional<QRect> window = app.geometry(exporter);
                        const auto transport =
                            window ? test::findPreviewTransport(display.name(), *window) : std::nullopt;
                        if (transport) play = transport->play;
                        return transport.has_value();
                    })) << app.output().toStdString();
                    if (!started()) app.click(*play);
                    waitFor(started, 5000);
                }
                // The recording's three seconds leave the stream there for a while.
                ASSERT_TRUE(started() && waitFor(previewSoundPlays)) << app.output().toStdString();
            }
        }
        server.pause();
        // Bounded far above what quitting takes, far below a wait for the server.
        EXPECT_TRUE(app.terminate(20000)) << "SIGTERM left the application running:\n"
                                          << app.output().right(3000).toStdString();
        server.resume();
        if (state == State::recording) {
            EXPECT_TRUE(app.output().contains("Video writer finished successfully"))
                << app.output().toStdString();
        }
    }
}

}  // namespace
}  // namespace vistrel
