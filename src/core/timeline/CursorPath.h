#pragma once

// The cursor path the zoom follows: the recorded track replaced by the cursor-intent
// analyzer's designed path, sampled at the timeline's frame rate.

#include <optional>

#include "core/editor/CursorMetadata.h"
#include "core/support/Geometry.h"

namespace vistrel {

class CursorPath {
public:
    // The designed path of a track: tracks of fewer than 3 frames, or with fewer than 2
    // meaningful points, are used as recorded.
    static CursorPath designed(const CursorMetadata& track, double frameRate);

    // The position at an absolute time, blended between the path's frames like a track's
    // (smoothstep); the first position before the path, the last after it; none when empty.
    std::optional<Point> position(double time) const;

    const CursorMetadata& frames() const { return path_; }

private:
    CursorMetadata path_;
};

}  // namespace vistrel
