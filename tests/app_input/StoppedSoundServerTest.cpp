// The real application with a sound server of the test's own that stops answering (SIGSTOP)
// while the bar shows, while a recording runs and while the export window's preview plays it:
// SIGTERM still ends the application at once, having finished the recording; and Stop, with the
// server stopped during a recording, brings the export window, the bar answers, and the movie
// holds everything up to the Stop.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PreviewOnScreen.h"
#include "PrivateDisplay.h"
#include "PrivateSoundServer.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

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
        ASSERT_TRUE(test::waitUntil([&] {
            const auto streams = server.recordStreamsOf(pid);
            return std::find(streams.begin(), streams.end(), "System Audio") != streams.end();
        })) << app.output().toStdString();
        if (state != State::barShows) {
            const std::optional<QRect> toolbar =
                app.waitForGeometry(bar, [](const QRect& g) { return test::bar::placed(g, 1920); });
            ASSERT_TRUE(toolbar) << test::describe(toolbar);
            app.click(test::bar::recordButton(*toolbar));
            ASSERT_TRUE(test::waitUntil([&] { return app.output().contains("Recording session started"); }))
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
                    ASSERT_TRUE(test::waitUntil([&] {
                        const std::optional<QRect> window = app.geometry(exporter);
                        const auto transport =
                            window ? test::findPreviewTransport(display.name(), *window) : std::nullopt;
                        if (transport) play = transport->play;
                        return transport.has_value();
                    })) << app.output().toStdString();
                    if (!started()) app.click(*play);
                    test::waitUntil(started, 5000);
                }
                // The recording's three seconds leave the stream there for a while.
                ASSERT_TRUE(started() && test::waitUntil(previewSoundPlays)) << app.output().toStdString();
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

// A recording of system audio and the microphone whose sound server stops (SIGSTOP) a while before
// Stop. Stop brings the toolbar back and the export window without waiting for the server: both
// show while the application's own attempt to reach it again (its level meter's) is still under
// way, before the log says it gave up. The bar answers meanwhile, the server still stopped: the
// microphone and audio pickers open from their indicators. The movie holds everything up to the
// Stop: its picture and both audio tracks last from its first picture to the Stop, with each
// source's tone in them up to the moment the server stopped.
TEST(StoppedSoundServer, StopBringsTheExportWindowAndTheBarAnswersWhileTheServerIsStopped) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options desktop;  // with a window manager, as a user's
    desktop.windowManager = true;
    test::PrivateDisplay display(desktop);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::PrivateSoundServer server({});
    ASSERT_FALSE(server.address().empty()) << server.error();
    // System audio: a 880 Hz tone the sink plays. The microphone: a 440 Hz tone played into a
    // second null sink, whose monitor a source named as a built-in microphone remaps.
    for (const std::string& module :
         {"module-sine sink=" + server.sink() + " frequency=880",
          std::string("module-null-sink sink_name=mic_sink"),
          std::string("module-sine sink=mic_sink frequency=440"),
          std::string("module-remap-source master=mic_sink.monitor source_name=Built-in_Microphone "
                      "source_properties=device.description=Built-in_Microphone")})
        ASSERT_NE(server.pactl("load-module " + module), "") << module;
    test::TempDir home;
    QProcessEnvironment extra = test::recordingHome(home.path(), server.address());
    extra.insert("VISTREL_DEBUG_LOG", "1");
    test::writeAppSetting(home.path(), "OrvaneVistrel.captureSystemAudio", true);
    test::writeAppSetting(home.path(), "OrvaneVistrel.captureMicrophone", true);
    test::writeAppSetting(home.path(), "OrvaneVistrel.selectedMicrophoneID", "Built-in_Microphone");
    test::RunningApp app(display.name(), home.path(), {}, extra);
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const pid_t pid = app.processId().toInt();
    // The bar keeps both sources connected, and the meter listens.
    ASSERT_TRUE(test::waitUntil([&] {
        auto streams = server.recordStreamsOf(pid);
        std::sort(streams.begin(), streams.end());
        return streams == std::vector<std::string>{"Microphone", "System Audio"};
    })) << app.output().toStdString();
    // Both null sinks serve those streams from their next block on: the recording starts once
    // they do, so that its tones begin with it.
    for (const std::string& monitor : {server.sink() + ".monitor", std::string("mic_sink.monitor")})
        ASSERT_TRUE(server.waitForSound(monitor)) << monitor;
    const std::optional<QRect> toolbar =
        app.waitForGeometry(bar, [](const QRect& g) { return test::bar::placed(g, 1920); });
    ASSERT_TRUE(toolbar) << test::describe(toolbar);
    const auto isToolbar = [&](const QRect& g) {
        return test::bar::placed(g, 1920) && g.height() == toolbar->height();
    };

    const double recordClicked = test::monotonicSeconds();
    app.click(test::bar::recordButton(*toolbar));
    ASSERT_TRUE(test::waitUntil([&] { return test::movieZero(app.output()).has_value(); }))
        << app.output().toStdString();
    const double zero = *test::movieZero(app.output());
    const std::optional<QRect> capsule =
        app.waitForGeometry(bar, [&](const QRect& g) { return g.width() < toolbar->width(); });
    ASSERT_TRUE(capsule) << test::describe(capsule);
    // Two seconds of both tones, then a second with the server stopped.
    QThread::msleep(2000);
    server.pause();
    const double paused = test::monotonicSeconds();
    QThread::msleep(1000);
    const QString beforeStop = app.output();
    const double stopClicked = test::monotonicSeconds();
    app.click(test::bar::stopButton(*capsule));

    // The log from the Stop on, when the toolbar showed again and when the export window did.
    QString whenBarBack, whenExporter;
    double barBack = 0;
    const bool back = test::waitUntil(
        [&] {
            if (whenBarBack.isEmpty()) {
                const std::optional<QRect> g = app.geometry(bar);
                if (g && isToolbar(*g)) {
                    barBack = test::monotonicSeconds();
                    whenBarBack = app.output().mid(beforeStop.size());
                }
            }
            if (whenExporter.isEmpty() && !app.windowsTitled("Export to Final Cut Pro").isEmpty())
                whenExporter = app.output().mid(beforeStop.size());
            return !whenBarBack.isEmpty() && !whenExporter.isEmpty();
        },
        60000);
    ASSERT_TRUE(back) << "toolbar " << !whenBarBack.isEmpty() << ", export window " << !whenExporter.isEmpty()
                      << "\n"
                      << app.output().toStdString();
    const QString gaveUp = QStringLiteral("the sound server does not answer");
    EXPECT_FALSE(whenBarBack.contains(gaveUp)) << "the toolbar came back only once the application had given "
                                                  "up on the stopped server:\n"
                                               << whenBarBack.toStdString();
    EXPECT_FALSE(whenExporter.contains(gaveUp))
        << "the export window came only once the application had given "
           "up on the stopped server:\n"
        << whenExporter.toStdString();

    // The bar answers, the server still stopped: each picker opens from its indicator.
    const auto aPicker = [](const QRect& g) { return g.height() > 100; };  // not a tooltip's pill
    for (const auto& [name, indicator] : {std::pair{"microphone", test::bar::microphoneIndicator(*toolbar)},
                                          std::pair{"audio", test::bar::audioIndicator(*toolbar)}}) {
        SCOPED_TRACE(std::string("the ") + name + " picker");
        app.click(indicator);
        const QString picker = app.waitForWindowWhere("OrvaneVistrel", aPicker);
        ASSERT_FALSE(picker.isEmpty()) << app.output().toStdString();
        app.xdotool({"key", "Escape"});  // the popover holds the keyboard
        EXPECT_TRUE(app.waitForWindowGone(picker));
    }
    server.resume();

    // The movie: its picture and both tracks from its first picture to the Stop, each source's tone
    // in its track up to the server's stop.
    std::filesystem::path movie;
    for (const auto& entry : std::filesystem::directory_iterator(home / "Recordings"))
        if (std::filesystem::exists(entry.path() / "screen.mov")) movie = entry.path() / "screen.mov";
    ASSERT_FALSE(movie.empty());
    const test::media::FileFacts facts = test::media::probe(movie);
    ASSERT_EQ(facts.count("video"), 1);
    ASSERT_EQ(facts.count("audio"), 2) << "system audio and the microphone";
    const double shortest = stopClicked - zero, longest = barBack - recordClicked;
    int audioTrack = 0;
    for (const test::media::StreamFacts& stream : facts.streams) {
        SCOPED_TRACE(stream.type + " stream " + std::to_string(stream.index));
        const double end = test::media::streamEnd(stream);
        EXPECT_GE(end, shortest - 0.05) << "the recording lost what came before the Stop";
        EXPECT_LE(end, longest + 0.05);
        if (stream.type != "audio") continue;
        const std::vector<float> samples = test::media::readAudio(movie, audioTrack++);
        EXPECT_GT(test::media::loudness(samples, 0.5, paused - zero - 0.3), 0.05)
            << "no tone before the server stopped";
    }
}

}  // namespace
}  // namespace vistrel
