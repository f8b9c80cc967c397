#pragma once

// The frame vocabulary of FCPXML attributes: frame rates, frame sampling modes, timecode formats.
// All three are raw-text enumerations (cutlane/model/RawValue.h): written as their text in every
// version and read by exact text.
//
// FrameSampling is the one whose values depend on the version: "optical-flow-frc" exists from 1.12 on.
// Reading it for an earlier document gives opticalFlow, writing it for an earlier version writes
// "optical-flow"; and because it is Versionable (available()), a field holding it is left out of a
// document written for a version before 1.12.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/Time.h"

namespace cutlane {

enum class FrameRate : std::uint8_t {
    fps23_98,
    fps24,
    fps25,
    fps29_97,
    fps30,
    fps47_96,
    fps48,
    fps50,
    fps59_94,
    fps60,
    fps90,
    fps100,
    fps119_88,
    fps120,
};

template <>
struct RawValueTraits<FrameRate> {
    static constexpr std::string_view typeName = "FrameRate";
    static constexpr std::array<RawValueCase<FrameRate>, 14> cases{{
        {FrameRate::fps23_98, "23.98", "fps23_98"},
        {FrameRate::fps24, "24", "fps24"},
        {FrameRate::fps25, "25", "fps25"},
        {FrameRate::fps29_97, "29.97", "fps29_97"},
        {FrameRate::fps30, "30", "fps30"},
        {FrameRate::fps47_96, "47.96", "fps47_96"},
        {FrameRate::fps48, "48", "fps48"},
        {FrameRate::fps50, "50", "fps50"},
        {FrameRate::fps59_94, "59.94", "fps59_94"},
        {FrameRate::fps60, "60", "fps60"},
        {FrameRate::fps90, "90", "fps90"},
        {FrameRate::fps100, "100", "fps100"},
        {FrameRate::fps119_88, "119.88", "fps119_88"},
        {FrameRate::fps120, "120", "fps120"},
    }};
};

// The exact duration of one frame (1001/30000 s for 29.97).
const Time& frameDuration(FrameRate rate);
// The rate whose frame duration equals `duration` exactly, or nothing (1/29 s, zero).
std::optional<FrameRate> frameRateWithDuration(const Time& duration);
// The rate a clip of `clipRate` is conformed to on a timeline of `timelineRate`, or nothing.
std::optional<FrameRate> conformed(FrameRate clipRate, FrameRate timelineRate);

enum class FrameSampling : std::uint8_t {
    floor,
    nearestNeighbor,
    frameBlending,
    opticalFlowClassic,
    opticalFlow,
    opticalFlowFrc,
};

template <>
struct RawValueTraits<FrameSampling> {
    static constexpr std::string_view typeName = "FrameSampling";
    static constexpr std::array<RawValueCase<FrameSampling>, 6> cases{{
        {FrameSampling::floor, "floor", "floor"},
        {FrameSampling::nearestNeighbor, "nearest-neighbor", "nearestNeighbor"},
        {FrameSampling::frameBlending, "frame-blending", "frameBlending"},
        {FrameSampling::opticalFlowClassic, "optical-flow-classic", "opticalFlowClassic"},
        {FrameSampling::opticalFlow, "optical-flow", "opticalFlow"},
        {FrameSampling::opticalFlowFrc, "optical-flow-frc", "opticalFlowFrc"},
    }};
};

// opticalFlowFrc from 1.12, every other mode in all versions.
constexpr AvailabilityRange available(FrameSampling s) {
    return s == FrameSampling::opticalFlowFrc ? AvailabilityRange::from(FCPXMLVersion::v1_12)
                                              : AvailabilityRange::allVersions();
}

// Attribute text for a document of `version`: "optical-flow" stands in for "optical-flow-frc" before 1.12.
constexpr std::string_view frameSamplingAttributeValue(FrameSampling s, FCPXMLVersion version) {
    if (s == FrameSampling::opticalFlowFrc && version < FCPXMLVersion::v1_12) return "optical-flow";
    return rawValue(s);
}

// Reads an attribute text of a document of `version`. An unknown text gives nothing (the attribute then
// keeps its default); "optical-flow-frc" before 1.12 reads as opticalFlow.
constexpr std::optional<FrameSampling> frameSamplingFromAttributeValue(std::string_view text,
                                                                       FCPXMLVersion version) {
    auto s = fromRawValue<FrameSampling>(text);
    if (s == FrameSampling::opticalFlowFrc && version < FCPXMLVersion::v1_12)
        return FrameSampling::opticalFlow;
    return s;
}

enum class TcFormat : std::uint8_t { df, ndf };

template <>
struct RawValueTraits<TcFormat> {
    static constexpr std::string_view typeName = "TcFormat";
    static constexpr std::array<RawValueCase<TcFormat>, 2> cases{{
        {TcFormat::df, "DF", "df"},
        {TcFormat::ndf, "NDF", "ndf"},
    }};
};

}  // namespace cutlane
