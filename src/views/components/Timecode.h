#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vistrel::views {

// A frame-rate-aware timecode value: a time at one of the whole-number video rates, split into
// hours, minutes, seconds, frames and hundredths of a frame.
struct TimecodeValue {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    int subFrames = 0;  // hundredths of a frame

    // The rate's textual identifiers, as the timecode rates name them.
    static const std::string_view rateIdentifiers[23];
    // The frames per second selected by an identifier: only whole-number, non-drop identifiers
    // ("24", "25", "30", "48", "50", "60", "90", "96", "100", "120") select one here.
    static std::optional<int> rateForIdentifier(std::string_view identifier);
    // `framesPerSecond` written as decimal text and looked up among the identifiers.
    static std::optional<int> rateForFramesPerSecond(int framesPerSecond);

    // The time at the rate, clamped to 0 … `maxHours` (the last frame before the limit). A time
    // between two frames counts as the earlier frame; a time within a millionth of a frame of
    // the next frame counts as that frame, so 75.5 s at 30 fps is exactly frame 2265.
    static TimecodeValue fromSeconds(double seconds, int framesPerSecond, int maxHours = 24);
};

}  // namespace vistrel::views
