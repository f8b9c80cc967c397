#pragma once

// The blend adjustment "adjust-blend": how strongly and in which blend mode a clip's picture is
// composited over what lies beneath it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/Param.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/xml/Codec.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustBlend {
    // Blend modes, numbered as documents write them ("8 (Add)"); the numbers have gaps.
    enum class Mode : std::int64_t {
        normal = 0,
        subtract = 2,
        darken = 3,
        multiply = 4,
        colorBurn = 5,
        linearBurn = 6,
        add = 8,
        lighten = 9,
        screen = 10,
        colorDodge = 11,
        linearDodge = 12,
        overlay = 14,
        softLight = 15,
        hardLight = 16,
        vividLight = 17,
        linearLight = 18,
        pinLight = 19,
        hardMix = 20,
        difference = 22,
        exclusion = 23,
        stencilAlpha = 25,
        stencilLuma = 26,
        silhouetteAlpha = 27,
        silhouetteLuma = 28,
        behind = 29,
        alphaAdd = 31,
        premultipliedMix = 32,
    };

    // The display name ("Color Burn"); empty for a number that names no mode.
    static std::string_view name(Mode mode);
    // "5 (Color Burn)".
    static std::string attributeText(Mode mode);
    // The number of a text "5" or "5 (any name)"; nothing for any other text or a number that names no
    // mode.
    static std::optional<Mode> fromAttributeText(std::string_view text);

    std::optional<double> amount{};
    std::optional<Mode> mode{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};
    std::optional<Reserved> reserved{};

    CUTLANE_ELEMENT(AdjustBlend, "adjust-blend")
};

template <>
struct AttributeCodec<AdjustBlend::Mode> {
    static std::optional<AdjustBlend::Mode> read(std::string_view text, const XMLContext&) {
        return AdjustBlend::fromAttributeText(text);
    }
    static std::optional<std::string> write(const AdjustBlend::Mode& mode, const XMLContext&) {
        return AdjustBlend::attributeText(mode);
    }
};

template <>
struct AttributeTypeName<AdjustBlend::Mode> {
    static constexpr std::string_view value = "AdjustBlend.Mode";
};

}  // namespace cutlane
