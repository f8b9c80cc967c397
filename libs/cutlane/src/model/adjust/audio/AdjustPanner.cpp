#include "cutlane/model/adjust/audio/AdjustPanner.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

namespace {

constexpr std::array<std::string_view, 11> modeNames{
    "Default",
    "Stereo Left/Right",
    "Create Space",
    "Dialogue",
    "Music",
    "Ambience",
    "Circle",
    "Rotate",
    "Back to Front",
    "Left Surround to Right Front",
    "Right Surround to Left Front",
};

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string_view AdjustPanner::name(Mode mode) { return modeNames[static_cast<std::size_t>(mode)]; }

std::string AdjustPanner::text(Mode mode) {
    return std::to_string(static_cast<int>(mode)) + " (" + std::string(name(mode)) + ")";
}

std::optional<AdjustPanner::Mode> AdjustPanner::parseMode(std::string_view text) {
    std::string_view number = text;
    if (const auto blank = text.find(' '); blank != std::string_view::npos) {
        // " (name)": a non-empty name without ")" in parentheses, to the end.
        const std::string_view rest = text.substr(blank);
        if (rest.size() < 4 || !rest.starts_with(" (") || !rest.ends_with(')')) return std::nullopt;
        if (rest.substr(2, rest.size() - 3).find(')') != std::string_view::npos) return std::nullopt;
        number = text.substr(0, blank);
    }
    if (!isDigits(number)) return std::nullopt;
    const auto value = codec::readInt(number);
    if (!value || *value > static_cast<std::int64_t>(modeNames.size() - 1)) return std::nullopt;
    return static_cast<Mode>(*value);
}

std::optional<AdjustPanner::Mode> AttributeCodec<AdjustPanner::Mode>::read(std::string_view text,
                                                                           const XMLContext&) {
    if (auto mode = AdjustPanner::parseMode(text)) return mode;
    throw FCPXMLError::invalidValue(std::string(text),
                                    "it is not a panner mode (a number from 0 to 10, optionally followed by "
                                    "its name in parentheses)");
}

const xml::Descriptor<AdjustPanner>& AdjustPanner::descriptor() {
    using P = AdjustPanner;
    static const auto table = xml::describe<P>(
        xml::attribute(&P::mode, "mode"), xml::shared::zero(&P::amount, "amount", xml::Output::always),
        xml::attribute(&P::originalDecodedMix, "originalDecodedMix").xmlName("original_decoded_mix"),
        xml::attribute(&P::ambientDirectMix, "ambientDirectMix").xmlName("ambient_direct_mix"),
        xml::attribute(&P::surroundWidth, "surroundWidth").xmlName("surround_width"),
        xml::attribute(&P::leftRightMix, "leftRightMix").xmlName("left_right_mix"),
        xml::attribute(&P::frontBackMix, "frontBackMix").xmlName("front_back_mix"),
        xml::attribute(&P::lfeBalance, "lfeBalance").xmlName("LFE_balance"),
        xml::attribute(&P::rotation, "rotation"),
        xml::attribute(&P::stereoSpread, "stereoSpread").xmlName("stereo_spread"),
        xml::attribute(&P::attenuateCollapseMix, "attenuateCollapseMix").xmlName("attenuate_collapse_mix"),
        xml::attribute(&P::centerBalance, "centerBalance").xmlName("center_balance"),
        xml::children(&P::params, "params", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane
