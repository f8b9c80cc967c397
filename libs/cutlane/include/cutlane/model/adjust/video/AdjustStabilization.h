#pragma once

// The stabilization "adjust-stabilization" and the rolling-shutter correction "adjust-rollingShutter".
// A stabilization exists in the versions of its type: one of type "alignment-360" only in 1.9, and is
// left out, without an error, of documents of other versions.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustRollingShutter {
    enum class Amount : std::uint8_t { none, low, medium, high, extraHigh };

    std::optional<bool> enabled{};
    std::optional<Amount> amount{};

    CUTLANE_ELEMENT(AdjustRollingShutter, "adjust-rollingShutter")
};

template <>
struct RawValueTraits<AdjustRollingShutter::Amount> {
    using E = AdjustRollingShutter::Amount;
    static constexpr std::string_view typeName = "AdjustRollingShutter.Amount";
    static constexpr std::array<RawValueCase<E>, 5> cases{{
        {E::none, "none", "none"},
        {E::low, "low", "low"},
        {E::medium, "medium", "medium"},
        {E::high, "high", "high"},
        {E::extraHigh, "extraHigh", "extraHigh"},
    }};
};

struct AdjustStabilization {
    enum class StabilizationType : std::uint8_t { automatic, inertiaCam, smoothCam, alignment360 };

    std::optional<bool> enabled{};
    std::optional<StabilizationType> type{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustStabilization, "adjust-stabilization")

    // The versions of the effective type.
    AvailabilityRange available() const;
};

// "alignment-360" exists only in 1.9.
constexpr AvailabilityRange available(AdjustStabilization::StabilizationType type) {
    return type == AdjustStabilization::StabilizationType::alignment360
               ? AvailabilityRange::only(FCPXMLVersion::v1_9)
               : AvailabilityRange::allVersions();
}

template <>
struct RawValueTraits<AdjustStabilization::StabilizationType> {
    using E = AdjustStabilization::StabilizationType;
    static constexpr std::string_view typeName = "AdjustStabilization.StabilizationType";
    static constexpr std::array<RawValueCase<E>, 4> cases{{
        {E::automatic, "automatic", "automatic"},
        {E::inertiaCam, "inertiaCam", "inertiaCam"},
        {E::smoothCam, "smoothCam", "smoothCam"},
        {E::alignment360, "alignment-360", "alignment360"},
    }};
};

}  // namespace cutlane
