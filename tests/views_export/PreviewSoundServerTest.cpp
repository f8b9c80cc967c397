// The export window's preview playing a recording with sound through a sound server of the
// test's own. From Play, the pictures follow the sound at once. When the server stops answering
// (SIGSTOP) while its sound is heard, the pictures go on without sound and without standing
// still, and the log says why; the sound comes back by itself when the server runs again, the
// pictures keeping pace; and Play, Pause, a seek and closing the window return while the server
// is stopped.
//
// How long the pictures stand still is read from the position, sampled on the steady clock
// each time the test's event loop wakes (a report of the position, or a tick every 10 ms): a
// position that does not change over a stretch is a picture standing still. Two measures, each
// bounded at half a second: the longest stretch of one position in each phase, and across the
// stop how far the position fell behind the wall clock (the freshest sample at each end, so that
// a busy machine's late event loop does not count against it). A clock that waits for the server
// stands still 1.5 to 3 s.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include "ExportTestSupport.h"
#include "PrivateSoundServer.h"
#include "TempDir.h"
#include "designkit/OrvaneButton.h"
#include "views/export/ExportSettingsModel.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/PreviewPlayer.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;
using test::waitFor;

// Runs the server again after `limit` unless disarmed first, so that a call that waits for the
// stopped server cannot hang the test; that it had to is the failure.
class ServerWatchdog {
public:
    ServerWatchdog(test::PrivateSoundServer& server, std::chrono::seconds limit)
        : thread_([this, &server, limit] {
              std::unique_lock lock(mutex_);
              if (!disarmed_.wait_for(lock, limit, [this] { return done_; })) {
                  fired_ = true;
                  server.resume();
              }
          }) {}
    ~ServerWatchdog() { disarm(); }
    // True when it had to run the server again.
    bool disarm() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        disarmed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// Listens to what a sink plays (its monitor) and tells whether the preview's tone has been heard
// there: a new stream plays only once its sink took it in, which an idle null sink does up to 2 s
// after it came.
class SinkListener {
public:
    explicit SinkListener(const std::string& sink) {
        recorder_.start("parec", {QString::fromStdString("--device=" + sink + ".monitor"), "--raw",
                                  "--format=s16le", "--channels=1", "--rate=8000", "--latency-msec=50"});
    }
    ~SinkListener() {
        recorder_.kill();
        recorder_.waitForFinished();
    }
    bool heardSound() {
        const QByteArray bytes = recorder_.readAllStandardOutput();
        for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
            const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8);
            if (std::abs(sample) > 1000) heard_ = true;
        }
        return heard_;
    }

private:
    QProcess recorder_;
    bool heard_ = false;
};

// Samples of a playing preview's position on the steady clock, taken whenever a wait of the
// test turns the event loop.
class PositionWatch {
public:
    explicit PositionWatch(const PreviewPlayer& player) : player_(player) {}

    // Seconds on the steady clock.
    static double now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Samples until `condition` holds, at most `ms`; the condition's last answer. Between two
    // samples the thread sleeps until an event comes (the position's report, or a tick), so that
    // a busy machine wakes it as soon as the position moves rather than leaving a thread that never
    // sleeps waiting for its turn; a condition that keeps the loop waiting (pactl) would leave a
    // gap that counts as standing still.
    bool waitFor(const std::function<bool()>& condition, int ms) {
        QTimer tick;
        tick.start(10);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            samples_.push_back({now(), player_.position()});
            if (condition()) return true;
            if (clock.elapsed() >= ms) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // The longest stretch of samples showing one position, from `from` to the last sample.
    double longestStandStill(double from) const {
        double longest = 0, since = -1, shown = 0;
        for (const Sample& sample : samples_) {
            if (sample.at < from) continue;
            if (since < 0 || sample.position != shown) {
                if (since >= 0) longest = std::max(longest, sample.at - since);
                since = sample.at;
                shown = sample.position;
            }
        }
        return since < 0 ? 0 : std::max(longest, samples_.back().at - since);
    }

    // How far the position fell behind the wall clock from `from` to the last sample: the wall
    // time passed less the position's advance, each end read from the freshest sample in the
    // quarter of a second up to it (the one furthest ahead of the wall clock).
    double fellBehind(double from) const {
        const double end = samples_.back().at;
        return freshest(from - kFreshness, from) - freshest(end - kFreshness, end);
    }

private:
    static constexpr double kFreshness = 0.25;
    struct Sample {
        double at, position;
    };

    // The largest lead of the position over the wall clock among the samples from `from` to `to`.
    double freshest(double from, double to) const {
        double lead = -INFINITY;
        for (const Sample& sample : samples_)
            if (sample.at >= from && sample.at <= to) lead = std::max(lead, sample.position - sample.at);
        return lead;
    }

    const PreviewPlayer& player_;
    std::vector<Sample> samples_;
};

// Captures standard output (the preview's diagnostics) onto `log` in slices until `text` shows
// in it, at most `ms`; whether it showed.
bool waitForLine(const std::string& text, std::string& log, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (log.find(text) == std::string::npos) {
        if (clock.elapsed() >= ms) return false;
        testing::internal::CaptureStdout();
        waitFor([] { return false; }, 100);
        log += testing::internal::GetCapturedStdout();
    }
    return true;
}

// The picture may stand still this long at most, and fall this far behind the wall clock.
constexpr double kStandStillBound = 0.5;

TEST(PreviewSoundServer, AStoppedServerSilencesThePreviewWithoutHoldingItAndTheSoundComesBack) {
    test::PrivateSoundServer server({});
    if (server.address().empty()) GTEST_SKIP() << "no sound server of the test's own: " << server.error();
    server.use();
    const auto previewStreams = [&] { return server.playbackStreamsOf(::getpid()); };

    // Two pictures and a minute of sound: it plays on through the whole test.
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_1";
    fs::create_directories(folder);
    tm::MovieSpec spec = test::smallScreenMovie(true);
    spec.frameTimes = {0, 30};
    spec.seconds = 60;
    tm::makeMovie(folder / "screen.mov", spec);
    auto view = std::make_unique<ExportSettingsView>(ExportSettingsModel::create(folder));
    view->resize(900, 800);
    view->show();
    PreviewPlayer* player = view->player();
    ASSERT_TRUE(waitFor([&] { return player->duration() > 0; }));
    PositionWatch watch(*player);

    // From the first picture after Play, the pictures follow the sound: they wait for it to begin
    // (briefly), then move on with it.
    double firstPictureAt = -1;
    QObject::connect(player, &PreviewPlayer::frameReady, view.get(), [&] {
        if (firstPictureAt < 0) firstPictureAt = PositionWatch::now();
    });
    view->findChild<PreviewTransport*>()->playButton()->click();
    ASSERT_TRUE(player->isPlaying());
    ASSERT_TRUE(watch.waitFor([&] { return player->hasAudioOutput() && player->position() > 1.5; }, 30000));
    ASSERT_GT(firstPictureAt, 0);
    EXPECT_LE(watch.longestStandStill(firstPictureAt), kStandStillBound) << "after Play";
    ASSERT_TRUE(waitFor([&] { return !previewStreams().empty(); }, 30000));
    {
        // The server stops while the sound is heard, the clock following it (half a second on,
        // the sound has caught up with the pictures if it began behind them).
        SinkListener listener(server.sink());
        ASSERT_TRUE(watch.waitFor([&] { return listener.heardSound(); }, 30000));
    }
    const double heardAt = player->position();
    ASSERT_TRUE(watch.waitFor([&] { return player->position() > heardAt + 0.5; }, 30000));

    const double stoppedAt = player->position();
    const double pausedAt = PositionWatch::now();
    server.pause();
    {
        ServerWatchdog watchdog(server, std::chrono::seconds(60));
        testing::internal::CaptureStdout();
        // The pictures go on by a clock of their own, without sound, as long as it takes the
        // preview to give up on the server's answer and to ask it again.
        const bool movedOn = watch.waitFor(
            [&] { return !player->hasAudioOutput() && player->position() > stoppedAt + 3.5; }, 50000);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(watchdog.disarm()) << "the preview's clock waited for the stopped server";
        EXPECT_TRUE(movedOn) << "at " << player->position() << " s, stopped at " << stoppedAt << " s";
        EXPECT_LE(watch.longestStandStill(pausedAt), kStandStillBound) << "while the server was stopped";
        EXPECT_LE(watch.fellBehind(pausedAt), kStandStillBound) << "while the server was stopped";
        EXPECT_NE(log.find("without sound: the sound server does not answer"), std::string::npos) << log;
    }

    // Running again, the server gets the sound back without anyone asking, where the pictures
    // are: they keep pace.
    const double resumedAt = PositionWatch::now();
    server.resume();
    EXPECT_TRUE(watch.waitFor([&] { return player->hasAudioOutput(); }, 30000));
    const double backAt = player->position();
    EXPECT_TRUE(watch.waitFor([&] { return player->position() > backAt + 1.0; }, 30000));
    EXPECT_LE(watch.longestStandStill(resumedAt), kStandStillBound) << "once the server ran again";
    EXPECT_TRUE(waitFor([&] { return previewStreams().size() == 1; }, 30000));
    EXPECT_TRUE(player->isPlaying());

    // Stopped again: the transport and closing the window never wait for it.
    server.pause();
    {
        ServerWatchdog watchdog(server, std::chrono::seconds(60));
        player->seek(20);
        player->pause();
        EXPECT_FALSE(player->isPlaying());
        player->play();
        view->findChild<PreviewTransport*>()->playButton()->click();  // pauses
        player->play();
        EXPECT_TRUE(player->isPlaying());
        view.reset();  // the export window closed while its preview plays
        EXPECT_FALSE(watchdog.disarm()) << "a call of the preview waited for the stopped server";
    }
    server.resume();
    EXPECT_TRUE(waitFor([&] { return previewStreams().empty(); }, 30000));
}

// A sink takes a new stream in only when it runs: a suspended one once it runs again, a null
// sink left idle at its next block (up to 2 s later). While the server answers, the preview keeps
// the stream it opened, for as long as that takes, rather than taking the wait for room for a
// server that does not answer; a server that stops answering meanwhile ends the wait as ever.
// Meanwhile nothing is heard, and the log says why: the sink that holds the sound is suspended;
// once the sink runs, the sound is heard and the log says so.
TEST(PreviewSoundServer, AStreamTheSinkTakesInLateIsKeptWhileTheServerAnswers) {
    test::PrivateSoundServer server({});
    if (server.address().empty()) GTEST_SKIP() << "no sound server of the test's own: " << server.error();
    server.use();
    // The index of the one playback stream of the server, once it has one.
    const auto stream = [&]() -> std::string {
        const std::string listing = server.pactl("list short sink-inputs");
        return listing.substr(0, listing.find_first_of(" \t\n"));
    };
    const auto suspendSink = [&](bool suspended) {
        server.pactl("suspend-sink " + server.sink() + (suspended ? " 1" : " 0"));
    };

    test::TempDir recordings;
    tm::MovieSpec spec = test::smallScreenMovie(true);
    spec.seconds = 30;
    tm::makeMovie(recordings / "screen.mov", spec);
    PreviewPlayer player;
    player.open(recordings / "screen.mov");
    ASSERT_TRUE(waitFor([&] { return player.duration() > 0; }));
    suspendSink(true);
    ASSERT_TRUE(waitFor([&] { return server.sinkState(server.sink()) == "SUSPENDED"; }, 30000));

    testing::internal::CaptureStdout();
    player.play();
    std::string opened;
    const bool streamOpened = waitFor([&] { return !(opened = stream()).empty(); }, 30000);
    // Well past a wait for room that gave up on the server.
    const double from = player.position();
    const bool playedOn = streamOpened && waitFor([&] { return player.position() > from + 2.5; }, 30000);
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(streamOpened) << log;
    ASSERT_TRUE(playedOn) << "at " << player.position() << " s, from " << from << " s\n" << log;
    const std::string why =
        "🔇 The preview plays on without sound: the sound server has not begun to play it: its "
        "output \"" +
        server.sink() + "\" is suspended";
    EXPECT_TRUE(waitForLine(why, log, 30000)) << log;
    EXPECT_EQ(stream(), opened);
    EXPECT_TRUE(player.hasAudioOutput());
    EXPECT_EQ(log.find("does not answer"), std::string::npos) << log;

    server.pause();
    {
        // One limit for the question left unanswered, with room to spare on a busy machine; a
        // wait that outlasts it ends only with PulseAudio's own 30 s timeout.
        ServerWatchdog watchdog(server, std::chrono::seconds(60));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(waitFor([&] { return !player.hasAudioOutput(); }, 15000));
        log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(watchdog.disarm()) << "the wait for room outlasted a server that stopped answering";
        EXPECT_NE(log.find("without sound: the sound server does not answer"), std::string::npos) << log;
    }
    server.resume();
    testing::internal::CaptureStdout();
    suspendSink(false);
    log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(waitForLine("🔊 The preview's sound is heard", log, 30000)) << log;
    EXPECT_TRUE(waitFor(
        [&] { return player.hasAudioOutput() && server.sinkState(server.sink()) == "RUNNING"; }, 30000));
}

}  // namespace
}  // namespace vistrel::views
