#pragma once

// Replaces a recorded cursor path by a designed one: keeps the meaningful moments of the
// track (start, each press, each rest, end) and draws an eased curve through them, sampled
// at the output frame rate.

#include <span>
#include <vector>

#include "core/editor/CursorMetadata.h"

namespace vistrel {

struct CursorIntentAnalyzer {
    struct Configuration {
        double settlingTimeThreshold = 0.2;     // seconds: minimum duration of a rest
        double settlingDistanceThreshold = 20;  // points: radius within which the pointer rests
        double clickApproachTime = 0.4;         // seconds; carried, not used
        double clickHoldTime = 0.15;            // seconds; carried, not used
        double curveTension = 0.4;              // 0…1: share of the Catmull-Rom curve in the shape
        double outputFrameRate = 60;            // frames per second of the designed path (the caller's)
    };

    struct MeaningfulPoint {
        enum class Reason { start, click, settling, end };

        double timestamp = 0;
        Point position;
        CursorType type = CursorType::arrow;
        Reason reason = Reason::start;
        bool isClicking = false;  // the path is clicking from this point until the next one
    };

    Configuration configuration;

    // Fewer than 3 frames, or fewer than 2 meaningful points, come back unchanged; otherwise
    // the designed path through the meaningful points.
    std::vector<CursorMetadata::CursorFrame> analyze(
        const std::vector<CursorMetadata::CursorFrame>& frames) const;

    // The start, every press (rising edge of `isClicking`), every rest found in gaps of more
    // than 0.5 s between those or from the last of them to the last frame, and the end when it
    // lies more than 0.1 s after the last of them; sorted by time (stable). Empty for no frames.
    std::vector<MeaningfulPoint> findMeaningfulPoints(
        const std::vector<CursorMetadata::CursorFrame>& frames) const;

    // Frames every 1 / outputFrameRate s from each point to the next (timestamps on the
    // recording's clock), ending exactly on the last point; segments leading into a click
    // ease out, the others ease in and out. Fewer than 2 points (or an output frame rate that
    // is not positive and finite) give `originalFrames` back.
    std::vector<CursorMetadata::CursorFrame> generateSmoothPath(
        const std::vector<MeaningfulPoint>& points,
        const std::vector<CursorMetadata::CursorFrame>& originalFrames) const;

private:
    std::vector<MeaningfulPoint> addSettlingPoints(
        std::vector<MeaningfulPoint> points, const std::vector<CursorMetadata::CursorFrame>& frames) const;
    std::vector<MeaningfulPoint> findSettlingInFrames(
        std::span<const CursorMetadata::CursorFrame> frames) const;
};

}  // namespace vistrel
