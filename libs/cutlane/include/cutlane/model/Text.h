#pragma once

// Element "text": the words of a title or caption, as runs of character data and inline text styles,
// one run per node, characters exactly as parsed. From FCPXML 1.8 a text also carries a caption's
// display attributes; they are neither read from nor written to earlier versions. Two of them have
// hyphenated names in Apple's DTDs ("display-style", "roll-up-height").

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/Point2D.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/model/TextStyle.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

enum class TextDisplayStyle : std::uint8_t { popOn, paintOn, rollUp };
enum class TextPlacement : std::uint8_t { left, right, top, bottom };
enum class TextAlignment : std::uint8_t { left, center, right };

struct Text {
    // One run: characters or an inline text style.
    struct Item : std::variant<PCDATA, TextStyle> {
        using Variant = std::variant<PCDATA, TextStyle>;
        using Variant::Variant;
        static constexpr std::string_view description = "[text item]";
        static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
        CUTLANE_ITEMS(Item)
    };

    std::optional<TextDisplayStyle> displayStyle{};
    std::optional<std::string> rollUpHeight{};
    std::optional<Point2D> position{};
    std::optional<TextPlacement> placement{};
    std::optional<TextAlignment> alignment{};
    std::optional<std::vector<Item>> items = std::vector<Item>{};

    CUTLANE_ELEMENT(Text, "text")

    // A text of one run of characters, without attributes.
    static Text of(std::string characters) {
        return Text{.items = std::vector<Item>{PCDATA{std::move(characters)}}};
    }

    TextPlacement effectivePlacement() const { return xml::effective<&Text::placement>(*this); }
};

template <>
struct RawValueTraits<TextDisplayStyle> {
    static constexpr std::string_view typeName = "TextDisplayStyle";
    static constexpr std::array<RawValueCase<TextDisplayStyle>, 3> cases{{
        {TextDisplayStyle::popOn, "pop-on", "popOn"},
        {TextDisplayStyle::paintOn, "paint-on", "paintOn"},
        {TextDisplayStyle::rollUp, "roll-up", "rollUp"},
    }};
};

template <>
struct RawValueTraits<TextPlacement> {
    static constexpr std::string_view typeName = "TextPlacement";
    static constexpr std::array<RawValueCase<TextPlacement>, 4> cases{{
        {TextPlacement::left, "left", "left"},
        {TextPlacement::right, "right", "right"},
        {TextPlacement::top, "top", "top"},
        {TextPlacement::bottom, "bottom", "bottom"},
    }};
};

template <>
struct RawValueTraits<TextAlignment> {
    static constexpr std::string_view typeName = "TextAlignment";
    static constexpr std::array<RawValueCase<TextAlignment>, 3> cases{{
        {TextAlignment::left, "left", "left"},
        {TextAlignment::center, "center", "center"},
        {TextAlignment::right, "right", "right"},
    }};
};

}  // namespace cutlane
