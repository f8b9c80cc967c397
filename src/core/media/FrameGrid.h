#pragma once

#include <cstdint>
#include <optional>

#include "core/media/FrameReader.h"

namespace vistrel::media {

// One picture of a constant-rate grid.
struct GridFrame {
    ImageRef image;           // the source picture shown (shared by every grid time that shows it)
    int64_t index = 0;        // position on the grid: the pts in the time base 1 / rate
    double seconds = 0;       // index / rate
    bool lastShowing = true;  // no later grid time shows this picture: it may be drawn on in place
};

// A movie's pictures at a constant rate: one for every 1 / rate s from 0 to the movie's end, each
// the latest source picture at or before that time. A recording that holds only the pictures that
// changed (a still screen: a picture at its start and one at its end) becomes a picture every
// frame; a source already on the grid keeps every picture at its own time.
// Source times are first taken to the nearest grid time (halves go to the later one): a capture
// stamps its pictures as they arrive, a few milliseconds either side of its clock, and a picture
// just after a grid time is the one meant for it; rounding keeps every picture of such a source
// instead of dropping one wherever the jitter changes sign. Grid times before the first picture
// show the first picture.
class FrameGrid {
public:
    // `reader` must outlive the grid; `end` is the movie's end in seconds (its longest stream).
    FrameGrid(FrameReader& reader, Rational rate, double end);

    // The grid's length: round(end × rate), at least 1.
    static int64_t frameCount(Rational rate, double end);

    // The next grid picture, or nothing after the last one (and for a source without pictures).
    // The rest of the source is then read to its end, so an audio copy the reader makes is whole.
    // Throws what the reader throws.
    std::optional<GridFrame> next();

    int64_t count() const { return count_; }
    Rational rate() const { return rate_; }
    Rational timeBase() const { return {rate_.den, rate_.num}; }

private:
    int64_t slotOf(const DecodedFrame& frame) const;
    // The reader's next picture; nothing once it has ended (it is not asked again then).
    std::optional<DecodedFrame> read();
    void readToTheEnd();

    FrameReader& reader_;
    Rational rate_;
    int64_t count_ = 0;
    int64_t next_ = 0;  // grid index of the next picture to hand out
    bool started_ = false;
    bool finished_ = false;
    bool sourceEnded_ = false;
    std::optional<DecodedFrame> current_;  // shown at the grid index next_ - 1
    std::optional<DecodedFrame> pending_;  // read ahead: the next source picture
};

}  // namespace vistrel::media
