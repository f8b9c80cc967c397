// The audio capture clock on scripted timing sequences: what a sound server's snapshots say about
// each chunk, and where the chunks must land.

#include "core/platform/pulse/AudioCaptureClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
};

// Pushes every chunk (arriving 30 ms after its capture), flushes, and returns the stamps in order.
std::vector<std::int64_t> stampAll(const std::vector<ScriptedChunk>& script) {
    AudioCaptureClock clock(kRate);
    std::vector<std::int64_t> stamps;
    for (const auto& chunk : script)
        for (const auto& out : clock.push(chunk.frames, chunk.measured, chunk.trueTime + 30 * kMs))
            stamps.push_back(out.timeNanos);
    for (const auto& out : clock.flush()) stamps.push_back(out.timeNanos);
    return stamps;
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
    auto script = steadyStream(5'000 * kMs, 200, [&](int i) {
        return i < 8 ? jitter[i] * kMs : (i % 2 ? kMs / 2 : -kMs / 2);
    });
    const auto stamps = stampAll(script);
    ASSERT_EQ(stamps.size(), script.size());
    EXPECT_LE(worstError(script, stamps), 3.0);
    EXPECT_LE(worstError(script, stamps, 25), 1.0) << "settled after half a second";
    // Consecutive chunks stay contiguous: the anchor moves by a fraction of each difference.
    for (std::size_t i = 1; i < stamps.size(); ++i)
        EXPECT_NEAR(static_cast<double>(stamps[i] - stamps[i - 1]) / kMs, 20.0, i < 25 ? 3.0 : 0.1) << "chunk " << i;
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
    const auto stamps = stampAll(script);
    ASSERT_EQ(stamps.size(), script.size());
    EXPECT_LE(worstError(script, stamps), 0.5);
    EXPECT_EQ(stamps[50] - stamps[49], 120 * kMs) << "the hole stays a hole";
}

TEST(AudioCaptureClock, FollowsASourceClockThatDriftsAndStampsArrivalsWithoutAnyTiming) {
    // A sound card 100 ppm fast over two minutes: its chunks take less real time than they count.
    auto drifting = steadyStream(0, 6000, [](int i) { return static_cast<std::int64_t>(-i * kChunkNanos * 1e-4); });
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
