#pragma once

// A clock-style position: hours, minutes, seconds, frames and the drop-frame flag.
//
// Text form: "01:02:03:04" (non-drop frame) or "01:02:03;04" (drop frame). Written with at least two
// digits per field (wider values in full, negatives with a leading "-"); read only as exactly two digits
// each for hours, minutes and seconds, ":" between them, ":" or ";" and one or more frame digits, with
// nothing before or after. No range test either way ("00:75:99:00" reads as it stands).
// The drop-frame flag only changes the separator: no frame numbers are skipped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/Time.h"

namespace cutlane {

struct Timecode {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    std::int64_t frames = 0;
    bool dropFrame = false;

    static constexpr std::string_view dfToken = ";";
    static constexpr std::string_view ndfToken = ":";

    // The timecode of time `at` with frames of `frameDuration`: whole seconds truncated toward zero
    // (hours not reduced modulo 24), frames = the rest of the second ÷ the frame duration, truncated.
    // A negative time gives negative fields. A zero frame duration throws std::domain_error; fields that
    // do not fit 64 bits throw std::out_of_range.
    static Timecode at(const Time& time, const Time& frameDuration, bool dropFrame);

    static std::optional<Timecode> parse(std::string_view text);
    static std::optional<Timecode> fromAttributeValue(std::string_view text) { return parse(text); }

    std::string description() const;
    std::string attributeValue() const { return description(); }

    friend bool operator==(const Timecode&, const Timecode&) = default;
};

}  // namespace cutlane

template <>
struct std::hash<cutlane::Timecode> {
    std::size_t operator()(const cutlane::Timecode& t) const noexcept {
        std::size_t h = 0;
        for (std::int64_t v : {t.hours, t.minutes, t.seconds, t.frames, std::int64_t(t.dropFrame)}) {
            h ^= std::hash<std::int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};
