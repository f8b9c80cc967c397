#pragma once

// Finds the samples of a cursor track whose timestamps lie strictly inside a time span, in
// track order, without scanning the whole track. Recorded tracks are in time order except for
// the odd event sample appended just after a timer sample taken a hair later, so a plain binary
// search could miss or misplace samples; the running maximum and the trailing minimum of the
// timestamps are both monotone and bound exactly the indices that can fall inside a span.

#include <cstddef>
#include <span>
#include <vector>

#include "core/editor/CursorMetadata.h"

namespace vistrel {

class CursorFrameIndex {
public:
    // Keeps a reference to `frames`, which must outlive the index and stay unchanged.
    explicit CursorFrameIndex(const std::vector<CursorMetadata::CursorFrame>& frames);

    // The samples with from < timestamp < to, in track order. The span points into the track
    // when those samples stand together, otherwise into `scratch`, which is overwritten.
    std::span<const CursorMetadata::CursorFrame> between(
        double from, double to, std::vector<CursorMetadata::CursorFrame>& scratch) const;

private:
    const std::vector<CursorMetadata::CursorFrame>& frames_;
    std::vector<double> runningMax_;   // largest timestamp among frames 0…i
    std::vector<double> trailingMin_;  // smallest timestamp among frames i…n−1
};

}  // namespace vistrel
