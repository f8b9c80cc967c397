#pragma once

// Resource "format": the video format of a sequence, multicam, clip or asset, by a standard name or by
// its details (frame duration, field order, size, pixel aspect, colour space, 360° projection,
// stereoscopic layout).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/ColorSpace.h"
#include "cutlane/model/ContentRule.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/VideoFormat.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

enum class FieldOrder : std::uint8_t { progressive, upperFirst, lowerFirst };
enum class Projection : std::uint8_t { none, equirectangular, fisheye, backToBackFisheye, cubic };
enum class Stereoscopic : std::uint8_t { mono, sideBySide, overUnder };
enum class HeroEye : std::uint8_t { left, right };

template <>
struct RawValueTraits<FieldOrder> {
    static constexpr std::string_view typeName = "FieldOrder";
    static constexpr std::array<RawValueCase<FieldOrder>, 3> cases{{
        {FieldOrder::progressive, "progressive", "progressive"},
        {FieldOrder::upperFirst, "upper first", "upperFirst"},
        {FieldOrder::lowerFirst, "lower first", "lowerFirst"},
    }};
};

template <>
struct RawValueTraits<Projection> {
    static constexpr std::string_view typeName = "Projection";
    // Written directly through the attribute helpers for a version before 1.9, a fisheye projection
    // fails instead of giving a text that version does not know.
    static constexpr bool writeChecksVersion = true;
    static constexpr std::array<RawValueCase<Projection>, 5> cases{{
        {Projection::none, "none", "none"},
        {Projection::equirectangular, "equirectangular", "equirectangular"},
        {Projection::fisheye, "fisheye", "fisheye"},
        {Projection::backToBackFisheye, "back-to-back fisheye", "backToBackFisheye"},
        {Projection::cubic, "cubic", "cubic"},
    }};
};

// The fisheye projections exist from 1.9; a field holding one is left out of earlier documents.
constexpr AvailabilityRange available(Projection p) {
    return p == Projection::fisheye || p == Projection::backToBackFisheye
               ? AvailabilityRange::from(FCPXMLVersion::v1_9)
               : AvailabilityRange::allVersions();
}

class Require;
// A projection checked on its own must exist in the checked version; the failure is reported at
// "<path>.<projection text>" ("self.fisheye").
void validateValue(Projection projection, const Require& require);

template <>
struct RawValueTraits<Stereoscopic> {
    static constexpr std::string_view typeName = "Stereoscopic";
    static constexpr std::array<RawValueCase<Stereoscopic>, 3> cases{{
        {Stereoscopic::mono, "mono", "mono"},
        {Stereoscopic::sideBySide, "side by side", "sideBySide"},
        {Stereoscopic::overUnder, "over under", "overUnder"},
    }};
};

template <>
struct RawValueTraits<HeroEye> {
    static constexpr std::string_view typeName = "HeroEye";
    static constexpr std::array<RawValueCase<HeroEye>, 2> cases{{
        {HeroEye::left, "left", "left"},
        {HeroEye::right, "right", "right"},
    }};
};

struct Format {
    std::optional<ID> id{};
    std::optional<VideoFormat> name{};
    std::optional<Time> frameDuration{};
    std::optional<FieldOrder> fieldOrder{};
    std::optional<double> width{};
    std::optional<double> height{};
    std::optional<double> paspH{};
    std::optional<double> paspV{};
    std::optional<VideoColorSpace> colorSpace{};
    std::optional<Projection> projection{};
    std::optional<Stereoscopic> stereoscopic{};
    std::optional<HeroEye> heroEye{};

    CUTLANE_ELEMENT(Format, "format")

    // The resource identifier; throws when it was never set.
    const ID& resourceID() const { return xml::effective<&Format::id>(*this); }

    // A format without a name must state at least one other detail (the identifier and hero eye do not
    // count); reported at "<path>.name".
    void checkContent(const std::string& path, const ReportViolation& report) const;
};

}  // namespace cutlane
