// System audio on a sound server of the test's own whose sinks suspend when idle
// (module-suspend-on-idle), as desktops run them: the stream kept ready lets the sink sleep, and a
// recording that starts while it sleeps has each sound where it was played, with silence where
// nothing played, also when the sink falls asleep and wakes again within the recording.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QSettings>

#include <charconv>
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

// When a sound was played, on the monotonic clock: paplay was started at `from`, and it had played
// the whole sound by `drained` (it waits for the sink to take its last sample before it exits).
struct Played {
    std::int64_t from = 0;
    std::int64_t drained = 0;
};

// Plays `file` into `sink` of the server at `address` and waits until it has been played.
std::optional<Played> play(const std::string& address, const std::string& sink, const std::filesystem::path& file) {
    const std::string server = "--server=" + address;
    const std::string device = "--device=" + sink;
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("paplay"), const_cast<char*>("--latency-msec=30"),
                    const_cast<char*>(server.c_str()), const_cast<char*>(device.c_str()),
                    const_cast<char*>(path.c_str()), nullptr};
    Played played;
    played.from = platform::monotonicNanos();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "paplay", nullptr, nullptr, argv, environ) != 0) return std::nullopt;
    bool finished = false;
    // The event loop runs meanwhile: the recording's completions arrive on it.
    test::waitUntil(
        [&] {
            int status = 0;
            finished = ::waitpid(pid, &status, WNOHANG) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return finished || ::kill(pid, 0) != 0;
        },
        30s);
    played.drained = platform::monotonicNanos();
    if (!finished) return std::nullopt;
    return played;
}

// Where sounds begin in a track: the first 5 ms that are loud after at least 0.3 s of quiet
// (seconds from the track's start).
std::vector<double> onsets(const test::DecodedAudioTrack& audio) {
    std::vector<double> found;
    double quiet = 0.3;  // the track's start counts as after quiet
    for (double t = 0; t + 0.005 <= audio.duration(); t += 0.005) {
        if (audio.rms(t, t + 0.005) > 0.1) {
            if (quiet >= 0.3) found.push_back(t);
            quiet = 0;
        } else {
            quiet += 0.005;
        }
    }
    return found;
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
        if (!std::regex_search(entry.message, match, started)) return;
        // The log writes a point whatever the locale.
        double seconds = 0;
        const std::string text = match[1];
        if (std::from_chars(text.data(), text.data() + text.size(), seconds).ec == std::errc()) zeroSeconds = seconds;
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
    // The sound wakes the sink, which falls asleep again after it; then a second sound wakes it
    // once more: the stream's timing from before that sleep is no measure of what follows it.
    std::vector<Played> played;
    for (int round = 0; round < 2; ++round) {
        const auto sound = play(server.address(), server.sink(), toneFile);
        ASSERT_TRUE(sound);
        played.push_back(*sound);
        ASSERT_TRUE(test::waitUntil([&] { return server.sinkState(server.sink()) == "SUSPENDED"; }, 30s));
    }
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
    const auto found = onsets(audio);
    ASSERT_EQ(found.size(), played.size()) << "one sound each time the tone played";
    for (std::size_t i = 0; i < played.size(); ++i) {
        // Each sound lies where it was played: not before paplay started, and no later than half
        // a second (its length) before paplay had played it all. Within 20 ms, as sound is held
        // against the picture elsewhere; after the end, 40 ms: paplay may leave its last 30 ms
        // (its latency) in the sink when it exits.
        const double onset = *zero + found[i];
        const double from = double(played[i].from) / 1e9;
        const double latest = double(played[i].drained) / 1e9 - 0.5;
        EXPECT_GE(onset, from - 0.02) << "sound " << i << " too early by " << from - onset << " s";
        EXPECT_LE(onset, latest + 0.04) << "sound " << i << " too late by " << onset - latest << " s";
        // Half a second of it, nothing lost or doubled.
        double loud = 0;
        for (double t = found[i]; t + 0.005 <= std::min(audio.duration(), found[i] + 0.8); t += 0.005)
            if (audio.rms(t, t + 0.005) > 0.1) loud += 0.005;
        EXPECT_NEAR(loud, 0.5, 0.03) << "sound " << i;
    }
    EXPECT_LT(audio.rms(0, found[0] - 0.01), 0.001) << "silent before the first sound";
    EXPECT_LT(audio.rms(found[0] + 0.52, found[1] - 0.01), 0.001) << "silent between them";
    EXPECT_LT(audio.rms(found[1] + 0.52, audio.duration()), 0.001) << "silent after them";
    QSettings().remove(kSaveLocationKey);
}

}  // namespace
}  // namespace vistrel
