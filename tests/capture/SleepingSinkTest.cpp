// System audio on a sound server of the test's own whose sinks suspend when idle
// (module-suspend-on-idle), as desktops run them: the stream kept ready lets the sink sleep, and a
// recording that starts while it sleeps still has its sound, with silence where nothing played.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QSettings>

#include <cmath>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>

#include "DecodedMovie.h"
#include "PrivateSoundServer.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "TestScreen.h"
#include "core/capture/CaptureEngine.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/support/Log.h"
#include "media/TestMedia.h"

extern char** environ;

namespace vistrel {
namespace {

using namespace std::chrono_literals;

// Plays `file` into `sink` of the server at `address` and waits until it has been played.
bool play(const std::string& address, const std::string& sink, const std::filesystem::path& file) {
    const std::string server = "--server=" + address;
    const std::string device = "--device=" + sink;
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("paplay"), const_cast<char*>("--latency-msec=30"),
                    const_cast<char*>(server.c_str()), const_cast<char*>(device.c_str()),
                    const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "paplay", nullptr, nullptr, argv, environ) != 0) return false;
    bool finished = false;
    // The event loop runs meanwhile: the recording's completions arrive on it.
    test::waitUntil(
        [&] {
            int status = 0;
            finished = ::waitpid(pid, &status, WNOHANG) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return finished || ::kill(pid, 0) != 0;
        },
        30s);
    return finished;
}

TEST(SleepingSink, TheSinkSleepsWhileSystemAudioIsKeptReadyAndARecordingHasItsSoundFromTheClick) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::PrivateSoundServer server({.sink = "sleepy_sink", .suspendOnIdleSeconds = 1});
    if (server.address().empty()) GTEST_SKIP() << "no sound server of the test's own: " << server.error();
    server.use();
    test::TempDir recordings;
    test::TempDir scratch;
    QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings.path().string()));

    // Half a second of a 440 Hz tone at half scale.
    const int rate = 48000;
    std::vector<std::int16_t> tone(static_cast<std::size_t>(rate / 2) * 2);
    for (std::size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 440.0 * double(i) / rate)));
    const auto toneFile = scratch / "tone.wav";
    test::media::writeWav(toneFile, tone, rate, 2);

    // The movie's time zero, as the capture log names it: the time of its first frame.
    std::mutex logMutex;
    std::optional<double> zeroSeconds;
    const log::Sink previousSink = log::setSink([&](const log::Entry& entry) {
        std::smatch match;
        static const std::regex started("Recording session started at ([0-9.]+)s");
        std::lock_guard lock(logMutex);
        if (std::regex_search(entry.message, match, started)) zeroSeconds = std::stod(match[1]);
    });

    CaptureEngine engine;
    engine.requestPermission();
    ASSERT_TRUE(engine.hasPermission());
    engine.configuration().frameRate = 10;
    engine.configuration().captureSystemAudio = true;
    engine.prepareAudioSources(engine.configuration());
    // The stream kept ready is there, and the sink falls asleep beside it.
    ASSERT_TRUE(test::waitUntil([&] { return engine.audioSourcesReady(); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return server.sinkState(server.sink()) == "SUSPENDED"; }, 30s))
        << "the sink stays " << server.sinkState(server.sink());

    bool started = false;
    std::exception_ptr error;
    engine.startCapture(std::nullopt, std::nullopt, {}, Rect{{1300, 700}, {160, 90}}, [&](std::exception_ptr e) {
        error = e;
        started = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return started; }, 15s));
    ASSERT_EQ(error, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return engine.statistics().framesWritten > 0; }, 15s));
    const std::int64_t playing = platform::monotonicNanos();
    ASSERT_TRUE(play(server.address(), server.sink(), toneFile));
    // Nothing plays any more, and the sink falls asleep again before the stop.
    ASSERT_TRUE(test::waitUntil([&] { return server.sinkState(server.sink()) == "SUSPENDED"; }, 30s));
    bool stopped = false;
    engine.stopCapture([&] { stopped = true; });
    ASSERT_TRUE(test::waitUntil([&] { return stopped; }, 30s));
    log::setSink(previousSink);
    std::optional<double> zero;
    {
        std::lock_guard lock(logMutex);
        zero = zeroSeconds;
    }
    ASSERT_TRUE(zero);

    const auto movie = test::decodeMovie(*engine.outputURL(), false);
    ASSERT_EQ(movie.audio.size(), 1u);
    const auto& audio = movie.audio[0];
    // The track runs from the movie's start to its end: silence wherever nothing played.
    EXPECT_NEAR(audio.duration(), movie.duration, 0.15);
    // The tone is there, after silence from the movie's start when it was started late enough
    // to tell (a sink that wakes under a heavy load is measured less surely at first).
    const double toneFrom = double(playing) / 1e9 - *zero;
    if (toneFrom > 0.5) {
        EXPECT_LT(audio.rms(0, 0.2), 0.001) << "silent at the start";
    }
    double loud = 0;
    for (double t = 0; t + 0.05 < audio.duration(); t += 0.05)
        if (audio.rms(t, t + 0.05) > 0.2) loud += 0.05;
    EXPECT_GT(loud, 0.15);
    EXPECT_LT(loud, 0.61);
    EXPECT_LT(audio.rms(audio.duration() - 0.5, audio.duration()), 0.001) << "silent after it";
    QSettings().remove(kSaveLocationKey);
}

}  // namespace
}  // namespace vistrel
