#pragma once

// Time maps retime a clip: a frame-sampling mode, a pitch flag and an ordered list of time points, each
// pairing a clip time with a source time and an interpolation mode.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/FrameRate.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

// One point of a time map, element "timept".
struct Timept {
    enum class InterpolationType : std::uint8_t { smooth2, linear, smooth };

    std::optional<Time> time{};   // required
    std::optional<Time> value{};  // required
    std::optional<InterpolationType> interp{};
    std::optional<Time> inTime{};
    std::optional<Time> outTime{};

    CUTLANE_ELEMENT(Timept, "timept")

    InterpolationType effectiveInterp() const { return xml::effective<&Timept::interp>(*this); }

    // "Timept(time: 0s, value: 1/2s, interp: smooth2, inTime: nil, outTime: nil)"; an unset time prints nil.
    std::string description() const;
};

template <>
struct RawValueTraits<Timept::InterpolationType> {
    static constexpr std::string_view typeName = "Timept.InterpolationType";
    static constexpr std::array<RawValueCase<Timept::InterpolationType>, 3> cases{{
        {Timept::InterpolationType::smooth2, "smooth2", "smooth2"},
        {Timept::InterpolationType::linear, "linear", "linear"},
        {Timept::InterpolationType::smooth, "smooth", "smooth"},
    }};
};

// Element "timeMap".
struct TimeMap {
    std::optional<FrameSampling> frameSampling{};
    std::optional<bool> preservesPitch{};
    std::optional<std::vector<Timept>> points = std::vector<Timept>{};

    CUTLANE_ELEMENT(TimeMap, "timeMap")

    FrameSampling effectiveFrameSampling() const { return xml::effective<&TimeMap::frameSampling>(*this); }
    bool effectivePreservesPitch() const { return xml::effective<&TimeMap::preservesPitch>(*this); }

    // A multi-line dump: "TimeMap(\n  frameSampling: floor\n  preservesPitch: true\n  points: [\n    …\n
    // ]\n)".
    std::string description() const;
};

}  // namespace cutlane
