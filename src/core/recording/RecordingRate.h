#pragma once

// The constant rate the exports build a recording's pictures at.

#include <optional>

#include "core/media/MovieFacts.h"
#include "core/recording/RecordingInfo.h"

namespace vistrel::recording {

// Rates outside 1 … 240 frames per second are not taken from a file (a damaged value, or a time
// base read as a rate, would make millions of pictures or a slide show).
inline constexpr double kLowestFrameRate = 1;
inline constexpr double kHighestFrameRate = 240;

// The rate recording_info.json names. Without one (an older folder, or no usable number): the
// screen movie's own rate when its pictures come at regular times (its average rate agrees with
// the rate its timestamps step at, within 2 %), else the capture engine's 50 fps: a movie of the
// pictures that changed averages how often the screen changed, not how often it was looked at.
media::Rational exportFrameRate(const std::optional<RecordingInfo>& info, const media::MovieFacts& screen);

}  // namespace vistrel::recording
