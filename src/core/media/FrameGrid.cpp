#include "core/media/FrameGrid.h"

#include <cmath>

#include "core/media/MediaError.h"

namespace vistrel::media {

FrameGrid::FrameGrid(FrameReader& reader, Rational rate, double end)
    : reader_(reader), rate_(rate), count_(frameCount(rate, end)) {}

int64_t FrameGrid::frameCount(Rational rate, double end) {
    if (rate.num <= 0 || rate.den <= 0) throw MediaError("The frame rate must be positive");
    const double frames = std::round(end * rate.num / rate.den);
    if (!std::isfinite(frames) || frames < 1) return 1;
    if (frames > 1e9) throw MediaError("The movie is too long for its frame rate");
    return static_cast<int64_t>(frames);
}

int64_t FrameGrid::slotOf(const DecodedFrame& frame) const {
    // In the source's time base, exactly: pts × tb × rate, rounded half up.
    const long double slots = static_cast<long double>(frame.pts) * frame.timeBase.num * rate_.num /
                              (static_cast<long double>(frame.timeBase.den) * rate_.den);
    return static_cast<int64_t>(std::floor(slots + 0.5L));
}

std::optional<DecodedFrame> FrameGrid::read() {
    if (sourceEnded_) return std::nullopt;
    std::optional<DecodedFrame> frame = reader_.next();
    sourceEnded_ = !frame;
    return frame;
}

void FrameGrid::readToTheEnd() {
    finished_ = true;
    current_.reset();
    pending_.reset();
    while (read()) {
    }
}

std::optional<GridFrame> FrameGrid::next() {
    if (finished_) return std::nullopt;
    if (!started_) {
        started_ = true;
        current_ = read();
        if (!current_) {
            finished_ = true;
            return std::nullopt;
        }
        pending_ = read();
    }
    if (next_ >= count_) {
        readToTheEnd();
        return std::nullopt;
    }
    while (pending_ && slotOf(*pending_) <= next_) {
        current_ = std::move(pending_);
        pending_ = read();
    }
    GridFrame frame;
    frame.image = current_->image;
    frame.index = next_;
    frame.seconds = static_cast<double>(next_) * rate_.den / rate_.num;
    ++next_;
    frame.lastShowing = next_ >= count_ || (pending_ && slotOf(*pending_) <= next_);
    return frame;
}

}  // namespace vistrel::media
