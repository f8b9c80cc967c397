#include "core/editor/CursorFrameIndex.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

CursorFrameIndex::CursorFrameIndex(const std::vector<CursorMetadata::CursorFrame>& frames) : frames_(frames) {
    const size_t n = frames.size();
    runningMax_.resize(n);
    trailingMin_.resize(n);
    // fmax/fmin pass over a NaN timestamp, which no span contains anyway.
    for (size_t i = 0; i < n; ++i) {
        runningMax_[i] = i == 0 ? frames[i].timestamp : std::fmax(runningMax_[i - 1], frames[i].timestamp);
    }
    for (size_t i = n; i-- > 0;) {
        trailingMin_[i] =
            i == n - 1 ? frames[i].timestamp : std::fmin(trailingMin_[i + 1], frames[i].timestamp);
    }
}

std::span<const CursorMetadata::CursorFrame> CursorFrameIndex::between(
    double from, double to, std::vector<CursorMetadata::CursorFrame>& scratch) const {
    // Frames before `first` all have timestamps ≤ from; frames from `last` on all have ≥ to.
    const size_t first = static_cast<size_t>(std::upper_bound(runningMax_.begin(), runningMax_.end(), from) -
                                             runningMax_.begin());
    const size_t last = static_cast<size_t>(std::lower_bound(trailingMin_.begin(), trailingMin_.end(), to) -
                                            trailingMin_.begin());
    if (first >= last) return {};

    const auto inside = [&](const CursorMetadata::CursorFrame& f) {
        return f.timestamp > from && f.timestamp < to;
    };
    if (std::all_of(frames_.begin() + static_cast<std::ptrdiff_t>(first),
                    frames_.begin() + static_cast<std::ptrdiff_t>(last), inside)) {
        return {frames_.data() + first, last - first};
    }
    scratch.clear();
    for (size_t i = first; i < last; ++i) {
        if (inside(frames_[i])) scratch.push_back(frames_[i]);
    }
    return scratch;
}

}  // namespace vistrel
