#pragma once

// A sample rate in whole hertz (an asset's audio rate). Attribute text: the decimal integer ("48000").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/Time.h"

namespace cutlane {

struct Hertz {
    std::int64_t value = 0;

    static const Hertz at44kHz;
    static const Hertz at48kHz;

    // `[+-]?[0-9]+` within 64 bits, nothing else (no blanks, no "48k", no exponent).
    static std::optional<Hertz> fromAttributeValue(std::string_view text);
    std::string attributeValue() const;
    // For people: "48000 Hz".
    std::string description() const;

    // The duration of one sample, 1/value s; a zero rate throws std::invalid_argument.
    Time frameDuration() const { return Time(1, value); }

    friend bool operator==(const Hertz&, const Hertz&) = default;
};

inline constexpr Hertz Hertz::at44kHz{44100};
inline constexpr Hertz Hertz::at48kHz{48000};

}  // namespace cutlane

template <>
struct std::hash<cutlane::Hertz> {
    std::size_t operator()(const cutlane::Hertz& h) const noexcept {
        return std::hash<std::int64_t>{}(h.value);
    }
};
