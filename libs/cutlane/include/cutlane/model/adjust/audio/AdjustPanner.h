#pragma once

// Element "adjust-panner": places audio in the stereo or surround field: a numbered panning mode, the
// pan amount, ten surround mix values and parameters.
//
// The mode is written as its number and display name ("4 (Music)") and read by the number alone: the
// text must be digits, optionally followed by one blank and a non-empty name in parentheses; the name is
// not checked. Any other text, or a number without a mode, is refused (invalidValue) rather than read as
// no mode, which writing would then drop.
//
// The mix attributes have the names Apple's DTDs give them ("original_decoded_mix", "LFE_balance").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/Param.h"
#include "cutlane/xml/Codec.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustPanner {
    enum class Mode : std::uint8_t {
        default_,
        stereoLeftRight,
        createSpace,
        dialogue,
        music,
        ambience,
        circle,
        rotate,
        backToFront,
        leftSurroundToRightFront,
        rightSurroundToLeftFront,
    };

    std::optional<Mode> mode{};
    std::optional<double> amount{};
    std::optional<double> originalDecodedMix{};
    std::optional<double> ambientDirectMix{};
    std::optional<double> surroundWidth{};
    std::optional<double> leftRightMix{};
    std::optional<double> frontBackMix{};
    std::optional<double> lfeBalance{};
    std::optional<double> rotation{};
    std::optional<double> stereoSpread{};
    std::optional<double> attenuateCollapseMix{};
    std::optional<double> centerBalance{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustPanner, "adjust-panner")

    double effectiveAmount() const { return xml::effective<&AdjustPanner::amount>(*this); }

    // The mode's display name ("Stereo Left/Right") and text ("1 (Stereo Left/Right)").
    static std::string_view name(Mode mode);
    static std::string text(Mode mode);
    // The mode of a text of the form above, or nothing.
    static std::optional<Mode> parseMode(std::string_view text);
};

template <>
struct AttributeCodec<AdjustPanner::Mode> {
    static std::optional<AdjustPanner::Mode> read(std::string_view text, const XMLContext&);
    static std::optional<std::string> write(const AdjustPanner::Mode& mode, const XMLContext&) {
        return AdjustPanner::text(mode);
    }
};

template <>
struct AttributeTypeName<AdjustPanner::Mode> {
    static constexpr std::string_view value = "AdjustPanner.Mode";
};

}  // namespace cutlane
