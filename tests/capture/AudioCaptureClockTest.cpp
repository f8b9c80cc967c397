// The audio capture clock on scripted timing sequences: what a sound server's snapshots say about
// each chunk, and where the chunks must land.

#include "core/platform/pulse/AudioCaptureClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

namespace vistrel::platform {
namespace {

constexpr int kRate = 48000;
constexpr std::int64_t kChunk = 960;  // 20 ms
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kChunkNanos = 20 * kMs;

// One scripted chunk: its true capture time and what the stream's timing said about it.
struct ScriptedChunk {
    std::int64_t trueTime;
    std::optional<std::int64_t> measured;
    std::int64_t frames = kChunk;
    bool newSnapshot = true;  // measured on a snapshot of its own
};

// Pushes every chunk (arriving 30 ms after its capture), flushes, and returns what the clock
// made of them, in order.
std::vector<AudioCaptureClock::Stamped> placeAll(const std::vector<ScriptedChunk>& script) {
    AudioCaptureClock clock(kRate);
    std::vector<AudioCaptureClock::Stamped> placed;
    for (const auto& chunk : script)
        for (const auto& out :
             clock.push(chunk.frames, chunk.measured, chunk.trueTime + 30 * kMs, chunk.newSnapshot))
            placed.push_back(out);
    for (const auto& out : clock.flush()) placed.push_back(out);
    return placed;
}

std::vector<std::int64_t> stampAll(const std::vector<ScriptedChunk>& script) {
    std::vector<std::int64_t> stamps;
    for (const auto& out : placeAll(script)) stamps.push_back(out.timeNanos);
    return stamps;
}

// The chunks after which the clock started a new run (the first chunk always does).
std::vector<std::size_t> runStarts(const std::vector<AudioCaptureClock::Stamped>& placed) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (!placed[i].continues) starts.push_back(i);
    return starts;
}

// A steady stream from `start`, `count` chunks, each measured with `error(i)`.
template <typename Error>
std::vector<ScriptedChunk> steadyStream(std::int64_t start, int count, Error error) {
    std::vector<ScriptedChunk> script;
    for (int i = 0; i < count; ++i) {
        const std::int64_t t = start + i * kChunkNanos;
        script.push_back({t, t + error(i)});
    }
    return script;
}

double worstError(const std::vector<ScriptedChunk>& script, const std::vector<std::int64_t>& stamps,
                  std::size_t from = 0) {
    double worst = 0;
    for (std::size_t i = from; i < script.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(stamps[i] - script[i].trueTime)) / kMs);
    return worst;
}

TEST(AudioCaptureClock, StartUpJitterAveragesOutAndTheStreamStaysContiguous) {
    // The first snapshots scatter by ±3 ms; later ones by ±0.5 ms.
    const std::int64_t jitter[] = {3, -2, 3, -3, 2, -1, 1, -2};
    auto script = steadyStream(5'000 * kMs, 200,
                               [&](int i) { return i < 8 ? jitter[i] * kMs : (i % 2 ? kMs / 2 : -kMs / 2); });
    const auto stamps = stampAll(script);
    ASSERT_EQ(stamps.size(), script.size());
    EXPECT_LE(worstError(script, stamps), 3.0);
    EXPECT_LE(worstError(script, stamps, 25), 1.0) << "settled after half a second";
    // Consecutive chunks stay contiguous: the anchor moves by a fraction of each difference.
    for (std::size_t i = 1; i < stamps.size(); ++i)
        EXPECT_NEAR(static_cast<double>(stamps[i] - stamps[i - 1]) / kMs, 20.0, i < 25 ? 3.0 : 0.1)
            << "chunk " << i;
}

TEST(AudioCaptureClock, ASourceThatWakesUpLateIsPlacedByItsTimingNotByItsArrival) {
    // An idle sink's monitor: nothing for two seconds, then the first chunks come before any
    // snapshot, and the first snapshot still carries the sink's old latency in its numbers but
    // puts the samples where they were played.
    std::vector<ScriptedChunk> script;
    const std::int64_t wake = 2'000 * kMs;
    for (int i = 0; i < 100; ++i) {
        const std::int64_t t = wake + i * kChunkNanos;
        script.push_back({t, i < 3 ? std::nullopt : std::optional<std::int64_t>(t + (i % 3 - 1) * kMs / 4)});
    }
    const auto stamps = stampAll(script);
    ASSERT_EQ(stamps.size(), script.size());
    EXPECT_LE(worstError(script, stamps), 0.5) << "the chunks before the first snapshot are placed by it";
}

TEST(AudioCaptureClock, AGapInTheStreamMovesTheChunksAfterItAndALoneOutlierMovesNothing) {
    // 1 s of audio, then 100 ms lost in the server (the positions jump), then 1 s more; one
    // snapshot in the first second is 40 ms off.
    std::vector<ScriptedChunk> script;
    for (int i = 0; i < 100; ++i) {
        const std::int64_t t = 10'000 * kMs + i * kChunkNanos + (i >= 50 ? 100 * kMs : 0);
        script.push_back({t, t + (i == 20 ? 40 * kMs : 0)});
    }
    const auto placed = placeAll(script);
    const auto stamps = stampAll(script);
    ASSERT_EQ(stamps.size(), script.size());
    EXPECT_LE(worstError(script, stamps), 0.5);
    EXPECT_EQ(stamps[50] - stamps[49], 120 * kMs) << "the hole stays a hole";
    EXPECT_EQ(runStarts(placed), (std::vector<std::size_t>{0, 50})) << "only the lost stretch breaks the run";
}

// A reader starved of processor time reads many chunks on one snapshot, which can be half a second
// off (as a monitor's was, read by a recording that shared one core with busy processes): they all
// share its error, and move nothing, however many of them there are; the snapshots after it are
// right again.
TEST(AudioCaptureClock, ChunksReadOnOneSnapshotThatIsFarOffMoveNothing) {
    std::vector<ScriptedChunk> script;
    for (int i = 0; i < 120; ++i) {
        const std::int64_t t = 10'000 * kMs + i * kChunkNanos;
        const bool onTheFarOffSnapshot = i >= 40 && i < 75;  // 0.7 s of chunks
        script.push_back(
            {t, t + (onTheFarOffSnapshot ? 525 * kMs : 0), kChunk, !onTheFarOffSnapshot || i == 40});
    }
    const auto placed = placeAll(script);
    const auto stamps = stampAll(script);
    ASSERT_EQ(stamps.size(), script.size());
    EXPECT_LE(worstError(script, stamps), 0.5);
    EXPECT_EQ(runStarts(placed), (std::vector<std::size_t>{0}));
}

// What a remap source over a null sink's monitor said about 40 chunks of 25 ms, recorded on a busy
// machine (load 50 on 8 cores) while ffmpeg read the same source: each chunk's measured capture
// time less its place in the stream, in ms. The measurements jump between two levels 11 ms apart
// and scatter between them; nothing was lost.
constexpr double kRemapSourceOffsets[] = {-11.32, -11.87, -11.37, -11.95, -11.75, -11.93, -11.74, -11.77,
                                          -11.66, -11.86, -0.12,  -9.54,  -6.05,  -7.37,  -11.88, -12.20,
                                          -11.88, -12.18, -11.00, -1.71,  -1.66,  -0.91,  3.22,   -0.78,
                                          -4.49,  -10.73, -5.31,  -1.55,  -7.38,  -6.66,  -5.38,  -9.23,
                                          -0.78,  -2.84,  3.15,   -0.99,  -0.98,  -3.56,  -7.95,  -9.03};

TEST(AudioCaptureClock, AVirtualSourcesScatteredTimingKeepsItsChunksEndToEnd) {
    std::vector<ScriptedChunk> script;
    std::int64_t position = 0;
    for (std::size_t i = 0; i < std::size(kRemapSourceOffsets); ++i) {
        const std::int64_t frames = i % 2 ? 1201 : 1199;
        const std::int64_t t = 7'000 * kMs + position * 1'000'000'000 / kRate;
        script.push_back(
            {t, t + static_cast<std::int64_t>(std::llround(kRemapSourceOffsets[i] * kMs)), frames});
        position += frames;
    }
    const auto placed = placeAll(script);
    ASSERT_EQ(placed.size(), script.size());
    EXPECT_EQ(runStarts(placed), std::vector<std::size_t>{0}) << "nothing was lost: one run";
    // The anchor follows the measurements gently: no chunk moves far from where the one before
    // it ended, so the stamps, too, say the chunks lie end to end.
    for (std::size_t i = 1; i < placed.size(); ++i) {
        const std::int64_t end = placed[i - 1].timeNanos + placed[i - 1].frames * 1'000'000'000 / kRate;
        EXPECT_LE(std::abs(static_cast<double>(placed[i].timeNanos - end)) / kMs, 2.0) << "chunk " << i;
    }
    EXPECT_LE(worstError(script, stampAll(script)), 13.0) << "within the source's own scatter";
}

TEST(AudioCaptureClock, AMoveTheScatterCannotReachIsTakenAndAShiftItCanReachIsFollowedGently) {
    // Measurements scatter by ±6 ms. From chunk 100 on they sit 12 ms later for two seconds (another
    // reader joined the source): within the scatter's reach, so no run breaks. From chunk 300 on
    // they sit 60 ms later for good: audio was lost, the run breaks there.
    std::vector<ScriptedChunk> script;
    const int scatter[] = {6, -4, 1, -6, 3, 5, -2, -5, 4, -1};
    for (int i = 0; i < 400; ++i) {
        const std::int64_t lost = i >= 300 ? 60 * kMs : 0;
        const std::int64_t t = 3'000 * kMs + i * kChunkNanos + lost;
        const std::int64_t bias = i >= 100 && i < 200 ? 12 * kMs : 0;
        script.push_back({t, t + bias + scatter[i % 10] * kMs});
    }
    const auto placed = placeAll(script);
    ASSERT_EQ(placed.size(), script.size());
    EXPECT_EQ(runStarts(placed), (std::vector<std::size_t>{0, 300}));
    EXPECT_LE(worstError(script, stampAll(script), 300), 6.0);
}

TEST(AudioCaptureClock, AStreamTheServerInterruptedStartsANewRunOnItsOwnTiming) {
    // The source was suspended for 300 ms after one second; the chunks after it come with timing
    // that says so, and no chunk is lost or held back.
    AudioCaptureClock clock(kRate);
    std::vector<AudioCaptureClock::Stamped> placed;
    auto take = [&](std::vector<AudioCaptureClock::Stamped> out) {
        placed.insert(placed.end(), out.begin(), out.end());
    };
    const std::int64_t start = 20'000 * kMs;
    for (int i = 0; i < 50; ++i)
        take(clock.push(kChunk, start + i * kChunkNanos, start + (i + 1) * kChunkNanos));
    take(clock.restart());
    const std::int64_t resumed = start + 1'300 * kMs;
    for (int i = 0; i < 50; ++i)
        take(clock.push(kChunk, resumed + i * kChunkNanos, resumed + (i + 1) * kChunkNanos));
    take(clock.flush());
    ASSERT_EQ(placed.size(), 100u);
    EXPECT_EQ(runStarts(placed), (std::vector<std::size_t>{0, 50}));
    EXPECT_EQ(placed[49].timeNanos, start + 49 * kChunkNanos);
    EXPECT_EQ(placed[50].timeNanos, resumed);
    EXPECT_EQ(placed[99].timeNanos, resumed + 49 * kChunkNanos);
}

TEST(AudioCaptureClock, ChunksHeldWhenTheServerInterruptsEarlyStayWithTheRunThatEnded) {
    // The server suspends the stream (or moves it) before the clock had its first anchor: the
    // chunks it holds were captured before the interruption and are stamped there, on what that
    // run measured, or without any measurement where they arrived; the next run starts on its own.
    struct Case {
        const char* name;
        bool measured;
    };
    for (const Case& c : {Case{"measured", true}, Case{"without timing", false}}) {
        SCOPED_TRACE(c.name);
        AudioCaptureClock clock(kRate);
        std::vector<AudioCaptureClock::Stamped> placed;
        auto take = [&](std::vector<AudioCaptureClock::Stamped> out) {
            placed.insert(placed.end(), out.begin(), out.end());
        };
        const std::int64_t start = 1'000 * kMs;
        for (int i = 0; i < 3; ++i) {
            const std::int64_t t = start + i * kChunkNanos;
            take(clock.push(kChunk, c.measured ? std::optional(t) : std::nullopt, t + kChunkNanos));
        }
        EXPECT_TRUE(placed.empty()) << "three chunks are too few for a first anchor";
        take(clock.restart());
        ASSERT_EQ(placed.size(), 3u) << "the interruption ends the run: its chunks come out";
        for (int i = 0; i < 3; ++i) EXPECT_EQ(placed[i].timeNanos, start + i * kChunkNanos) << "chunk " << i;

        const std::int64_t resumed = 3'000 * kMs;
        for (int i = 0; i < 10; ++i) {
            const std::int64_t t = resumed + i * kChunkNanos;
            take(clock.push(kChunk, t, t + kChunkNanos));
        }
        take(clock.flush());
        ASSERT_EQ(placed.size(), 13u);
        EXPECT_EQ(runStarts(placed), (std::vector<std::size_t>{0, 3}));
        EXPECT_EQ(placed[3].timeNanos, resumed);
        EXPECT_EQ(placed[12].timeNanos, resumed + 9 * kChunkNanos);
    }
}

TEST(AudioCaptureClock, FollowsASourceClockThatDriftsAndStampsArrivalsWithoutAnyTiming) {
    // A sound card 100 ppm fast over two minutes: its chunks take less real time than they count.
    auto drifting =
        steadyStream(0, 6000, [](int i) { return static_cast<std::int64_t>(-i * kChunkNanos * 1e-4); });
    for (std::size_t i = 0; i < drifting.size(); ++i) drifting[i].trueTime = *drifting[i].measured;
    const auto stamps = stampAll(drifting);
    ASSERT_EQ(stamps.size(), drifting.size());
    EXPECT_LE(worstError(drifting, stamps), 2.0);

    // No timing at all: the chunks wait half a second, then each is put where it arrived.
    AudioCaptureClock clock(kRate);
    std::vector<AudioCaptureClock::Stamped> out;
    for (int i = 0; i < 40; ++i) {
        auto placed = clock.push(kChunk, std::nullopt, 1'000 * kMs + (i + 1) * kChunkNanos);
        if (i < 24) {
            EXPECT_TRUE(placed.empty()) << i;
        }
        out.insert(out.end(), placed.begin(), placed.end());
    }
    ASSERT_EQ(out.size(), 40u);
    EXPECT_EQ(out.front().timeNanos, 1'000 * kMs);
    EXPECT_EQ(out.back().timeNanos, 1'000 * kMs + 39 * kChunkNanos);
}

}  // namespace
}  // namespace vistrel::platform
