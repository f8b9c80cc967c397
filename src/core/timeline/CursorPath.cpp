#include "core/timeline/CursorPath.h"

#include "core/editor/CursorIntentAnalyzer.h"

namespace vistrel {

CursorPath CursorPath::designed(const CursorMetadata& track, double frameRate) {
    CursorIntentAnalyzer analyzer;
    analyzer.configuration = {.settlingTimeThreshold = 0.2,
                              .settlingDistanceThreshold = 20,
                              .clickApproachTime = 0.4,
                              .clickHoldTime = 0.15,
                              .curveTension = 0.4,
                              .outputFrameRate = frameRate};
    CursorPath path;
    path.path_.frames = analyzer.analyze(track.frames);
    return path;
}

std::optional<Point> CursorPath::position(double time) const {
    if (const std::optional<CursorMetadata::State> state = path_.position(time)) return state->position;
    return std::nullopt;
}

}  // namespace vistrel
