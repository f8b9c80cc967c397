#pragma once

// The capture time of each chunk of a recorded audio stream, from the stream's own timing.
//
// The sound server says, in a timing snapshot, where its record queue stands and how much audio
// the source (or, for a monitor, the sink it listens to) holds ahead or behind; that puts the
// first sample of every chunk on the monotonic clock (`measured`). Such a measurement jitters a
// little from snapshot to snapshot, and a single one can be off (a snapshot taken while the
// sink changes its latency), so the clock does not stamp a chunk with its measurement: it counts
// samples from an anchor (the capture time of sample 0) that the measurements refine.
//
//  - At the start the anchor is the mean of the measurements so far, so the start-up jitter
//    averages out; later it follows them slowly (the source's clock drifts against ours).
//  - A measurement that disagrees with the anchor by more than `kJumpNanos` holds its chunk back.
//    When `kConfirmations` chunks in a row agree on a new anchor, the stream really moved (audio
//    was lost, or the source woke up): the held chunks and all later ones take the new anchor.
//    A lone outlier is forgotten and its chunk keeps the old anchor.
//  - Chunks that arrive before any measurement wait for the first one; when none comes for half
//    a second of audio, they are put at their arrival (less their length).
//
// Pure arithmetic: no clock is read here, so scripted sequences test it. Not thread-safe.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace vistrel::platform {

class AudioCaptureClock {
public:
    static constexpr std::int64_t kJumpNanos = 8'000'000;
    static constexpr int kConfirmations = 3;
    // Measurements averaged at the start; later each one moves the anchor by 1/kSettledWeight
    // of its difference.
    static constexpr int kSettledWeight = 50;

    struct Stamped {
        std::int64_t frames = 0;
        std::int64_t timeNanos = 0;  // capture time of the chunk's first frame
    };

    explicit AudioCaptureClock(int sampleRate);

    // A chunk of `frames` frames that follows the previous one in the stream (a hole the stream
    // reports counts as a chunk too). `measured`: its first frame's capture time from the
    // stream's timing, if known; `arrivalNanos`: when it was read. Returns the chunks whose time
    // is settled now, oldest first; every chunk pushed comes out exactly once, in order.
    std::vector<Stamped> push(std::int64_t frames, std::optional<std::int64_t> measured,
                              std::int64_t arrivalNanos);
    // The chunks still held, stamped with the current anchor (the end of the stream).
    std::vector<Stamped> flush();

    std::optional<std::int64_t> anchor() const;

private:
    struct Held {
        std::int64_t position = 0;
        std::int64_t frames = 0;
    };
    std::int64_t duration(std::int64_t frames) const;
    std::vector<Stamped> release(std::size_t count);

    int rate_;
    std::int64_t position_ = 0;        // frames pushed so far
    std::optional<double> anchor_;     // nanoseconds: capture time of frame 0
    std::int64_t measurements_ = 0;    // since the anchor was (re)set
    std::deque<Held> held_;
    std::vector<double> suspects_;     // offsets of the held chunks that disagree
    std::int64_t lastArrival_ = 0;
};

}  // namespace vistrel::platform
