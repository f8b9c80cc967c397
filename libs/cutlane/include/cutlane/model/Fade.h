#pragma once

// Elements "fadeIn" and "fadeOut": a ramp's shape and length, under a mute or a parameter. The two
// differ in their default shape (easeIn, easeOut) and in when they write it: a fade in writes any shape
// it holds, a fade out leaves out easeOut.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cutlane/model/RawValue.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

enum class FadeType : std::uint8_t { linear, easeIn, easeOut, easeInOut };

template <>
struct RawValueTraits<FadeType> {
    static constexpr std::string_view typeName = "FadeType";
    static constexpr std::array<RawValueCase<FadeType>, 4> cases{{
        {FadeType::linear, "linear", "linear"},
        {FadeType::easeIn, "easeIn", "easeIn"},
        {FadeType::easeOut, "easeOut", "easeOut"},
        {FadeType::easeInOut, "easeInOut", "easeInOut"},
    }};
};

struct FadeIn {
    std::optional<FadeType> type{};
    std::optional<Time> duration{};  // required

    CUTLANE_ELEMENT(FadeIn, "fadeIn")

    FadeType effectiveType() const { return xml::effective<&FadeIn::type>(*this); }
};

struct FadeOut {
    std::optional<FadeType> type{};
    std::optional<Time> duration{};  // required

    CUTLANE_ELEMENT(FadeOut, "fadeOut")

    FadeType effectiveType() const { return xml::effective<&FadeOut::type>(*this); }
};

}  // namespace cutlane
