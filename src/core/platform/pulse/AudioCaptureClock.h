#pragma once

// The capture time of each chunk of a recorded audio stream, from the stream's own timing.
//
// The sound server says, in a timing snapshot, where its record queue stands and how much audio
// the source (or, for a monitor, the sink it listens to) holds ahead or behind; that puts the
// first sample of every chunk on the monotonic clock (`measured`). Such a measurement scatters
// from snapshot to snapshot (for a virtual source, a remap or echo-cancelled one over a monitor,
// by ±10 ms and more, and its mean shifts when other readers come and go), so the clock never
// stamps a chunk with its own measurement: it counts samples from an anchor (the capture time of
// sample 0) that the measurements refine. Chunks are stamped end to end: nothing in the stream
// is lost, so the stamps say so, and a writer lays them one after the other.
//
//  - At the start the anchor is the median of the first measurements (the chunks wait for them);
//    later each measurement moves it by a small fraction of its difference, so the anchor follows
//    a source clock that drifts against ours without following the scatter.
//  - Only the stream moving for real breaks the run of chunks: the server said so (`restart`: the
//    source was suspended and resumed, or the stream moved to another source; or a hole in the
//    data, pushed as a chunk), or its timing shows a stretch of audio lost in the server (a sound
//    card that overran, a sink that underran): `kConfirmations` measurements in a row that agree
//    on a new anchor, farther from the old one than the stream's own scatter can reach (at least
//    `kMinJumpNanos`, and `kJumpSpreads` times the mean distance of the measurements so far),
//    each from a snapshot of its own: a reader starved of processor time reads many chunks on
//    one snapshot, which may be far off, and they all share its error. Those chunks are held
//    until that is settled (at most half a second of audio waits on too few snapshots); a lone
//    outlier is forgotten.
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
    static constexpr std::int64_t kMinJumpNanos = 20'000'000;
    static constexpr int kJumpSpreads = 4;
    static constexpr int kConfirmations = 5;
    // Measurements whose median is the first anchor.
    static constexpr int kStartMeasurements = 5;
    // Later each measurement moves the anchor by 1/kSettledWeight of its difference: about five
    // seconds of 20 ms chunks, slow beside the scatter's shifts, fast beside a clock's drift.
    static constexpr int kSettledWeight = 250;

    struct Stamped {
        std::int64_t frames = 0;
        std::int64_t timeNanos = 0;  // capture time of the chunk's first frame
        bool continues = false;      // follows the chunk before it end to end (false for the first)
    };

    explicit AudioCaptureClock(int sampleRate);

    // A chunk of `frames` frames that follows the previous one in the stream (a hole the stream
    // reports counts as a chunk too). `measured`: its first frame's capture time from the
    // stream's timing, if known; `newSnapshot`: measured on a snapshot no chunk before was;
    // `arrivalNanos`: when it was read. Returns the chunks whose time is settled now, oldest
    // first; every chunk pushed comes out exactly once, in order.
    std::vector<Stamped> push(std::int64_t frames, std::optional<std::int64_t> measured,
                              std::int64_t arrivalNanos, bool newSnapshot = true);
    // The server says the stream stopped and went on (suspended and resumed, moved to another
    // source): the chunks from here on start a new run, on an anchor of their own. Returns the
    // chunks still held, stamped on the run that ended.
    std::vector<Stamped> restart();
    // The chunks still held, stamped with the current anchor (the end of the stream).
    std::vector<Stamped> flush();

    std::optional<std::int64_t> anchor() const;

private:
    struct Held {
        std::int64_t position = 0;
        std::int64_t frames = 0;
        bool continues = false;
    };
    std::int64_t duration(std::int64_t frames) const;
    std::vector<Stamped> release(std::size_t count);
    std::vector<Stamped> startRun(std::int64_t arrivalNanos);
    std::vector<Stamped> judge(double offset, bool newSnapshot);
    std::int64_t heldFrames() const;

    int rate_;
    std::int64_t position_ = 0;      // frames pushed so far
    std::optional<double> anchor_;   // nanoseconds: capture time of frame 0
    std::int64_t measurements_ = 0;  // taken into the anchor since it was set
    double spread_ = 0;              // mean distance of those measurements from the anchor
    std::vector<double> starting_;   // offsets gathered for the first anchor of a run
    std::deque<Held> held_;
    struct Suspect {
        double offset = 0;
        bool newSnapshot = true;
    };
    std::vector<Suspect> suspects_;  // of the held chunks that disagree
    bool breakNext_ = false;         // the next chunk pushed starts a new run
    std::int64_t lastArrival_ = 0;
};

}  // namespace vistrel::platform
