#pragma once

// The seven named sequence audio rates ("48k"), a raw-text enumeration.

#include <array>
#include <cstdint>
#include <string_view>

#include "cutlane/model/Hertz.h"
#include "cutlane/model/RawValue.h"

namespace cutlane {

enum class AudioRate : std::uint8_t { at32k, at44_1k, at48k, at88_2k, at96k, at176_4k, at192k };

template <>
struct RawValueTraits<AudioRate> {
    static constexpr std::string_view typeName = "AudioRate";
    static constexpr std::array<RawValueCase<AudioRate>, 7> cases{{
        {AudioRate::at32k, "32k", "at32k"},
        {AudioRate::at44_1k, "44.1k", "at44_1k"},
        {AudioRate::at48k, "48k", "at48k"},
        {AudioRate::at88_2k, "88.2k", "at88_2k"},
        {AudioRate::at96k, "96k", "at96k"},
        {AudioRate::at176_4k, "176.4k", "at176_4k"},
        {AudioRate::at192k, "192k", "at192k"},
    }};
};

constexpr Hertz hertz(AudioRate rate) {
    constexpr std::array<std::int64_t, 7> values = {32000, 44100, 48000, 88200, 96000, 176400, 192000};
    return Hertz{values[static_cast<std::size_t>(rate)]};
}

}  // namespace cutlane
