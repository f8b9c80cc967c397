#pragma once

// Smoothing of a recorded cursor track before it is drawn: an exact damped spring that
// follows the recorded path and resamples it at the output frame rate, or an exponential
// moving average with a dead zone that keeps the recorded samples.

#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/editor/CursorSmoothingLevel.h"

namespace vistrel {

struct CursorSmoother {
    // Defaults are the `smooth` level's; callers take a level's from `smootherConfiguration`.
    struct Configuration {
        double stiffness = 180;         // spring constant k
        double damping = 20;            // damping constant c
        double mass = 1;                // mass m
        double deadZone = 1.5;          // moving average: movements up to this many points are ignored
        double smoothingFactor = 0.15;  // moving average: base blend factor
        bool useAnalyticSpring = true;  // true: spring; false: moving average
        double referenceSpeed = 500;    // moving average: points/s at which the blend has doubled
        bool enableSway = false;        // spring: compute a tilt from the horizontal speed
        double swayFactor = 0.00015;    // spring: radians per point/s
        double maxSwayAngle = 0.14;     // spring: limit of the tilt target, radians
        double swaySmoothing = 0.12;    // spring: blend of the tilt per output sample
    };

    Configuration configuration;

    // Fewer than 2 frames come back unchanged; otherwise the configured method's result.
    CursorMetadata smooth(const CursorMetadata& metadata, double outputFrameRate) const;

    // Samples every 1 / outputFrameRate s from the first frame's time to the last one's, with
    // timestamps counted from the first frame (the output starts at 0). Each axis follows the
    // recorded path through a critically/under/over-damped spring solved in closed form.
    // Every output frame carries a sway angle (0 when sway is off). A track that spans no time
    // (or a rate that is not positive and finite) comes back unchanged.
    std::vector<CursorMetadata::CursorFrame> smoothWithAnalyticSpring(
        const std::vector<CursorMetadata::CursorFrame>& frames, double outputFrameRate) const;

    // Same frames and timestamps, positions blended towards each sample that moved farther
    // than the dead zone from the last accepted one, faster for faster movements.
    std::vector<CursorMetadata::CursorFrame> smoothWithEMA(
        const std::vector<CursorMetadata::CursorFrame>& frames) const;
};

// The smoother's constants for a level. Every level selects the spring with sway off; the
// renderer sets `enableSway` from its own option.
CursorSmoother::Configuration smootherConfiguration(CursorSmoothingLevel level);

}  // namespace vistrel
