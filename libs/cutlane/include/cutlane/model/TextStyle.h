#pragma once

// Elements "text-style" and "text-style-def": how the characters of titles and captions look. A text
// style stands inline in a "text", around the characters it styles, or as the style of a definition
// that inline styles refer to by id. Its text attributes (font, colours, sizes, offsets, tab stops) are
// kept exactly as written, never parsed. Its content is mixed: character data and "param" elements, one
// item per node, in document order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/ID.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct TextStyleDef;

struct TextStyle {
    enum class Alignment : std::uint8_t { left, center, right, justified };

    // One piece of content: characters or a parameter.
    struct Item : std::variant<PCDATA, Param> {
        using Variant = std::variant<PCDATA, Param>;
        using Variant::Variant;
        static constexpr std::string_view description = "[text-style item]";
        static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
        CUTLANE_ITEMS(Item)
    };

    std::optional<IDREF<TextStyleDef>> ref{};
    std::optional<std::string> font{};
    std::optional<std::string> fontSize{};
    std::optional<std::string> fontFace{};
    std::optional<std::string> fontColor{};
    std::optional<std::string> backgroundColor{};  // from 1.8
    std::optional<bool> bold{};
    std::optional<bool> italic{};
    std::optional<std::string> strokeColor{};
    std::optional<std::string> strokeWidth{};
    std::optional<std::string> baseline{};
    std::optional<std::string> shadowColor{};
    std::optional<std::string> shadowOffset{};
    std::optional<std::string> shadowBlurRadius{};
    std::optional<std::string> kerning{};
    std::optional<Alignment> alignment{};
    std::optional<std::string> lineSpacing{};
    std::optional<std::string> tabStops{};
    std::optional<std::string> baselineOffset{};
    std::optional<bool> underline{};  // from 1.8
    std::optional<std::vector<Item>> items = std::vector<Item>{};

    CUTLANE_ELEMENT(TextStyle, "text-style")
};

template <>
struct RawValueTraits<TextStyle::Alignment> {
    static constexpr std::string_view typeName = "TextStyle.Alignment";
    static constexpr std::array<RawValueCase<TextStyle::Alignment>, 4> cases{{
        {TextStyle::Alignment::left, "left", "left"},
        {TextStyle::Alignment::center, "center", "center"},
        {TextStyle::Alignment::right, "right", "right"},
        {TextStyle::Alignment::justified, "justified", "justified"},
    }};
};

struct TextStyleDef {
    std::optional<ID> id{};  // required
    std::optional<std::string> name{};
    std::optional<TextStyle> style{};  // required

    CUTLANE_ELEMENT(TextStyleDef, "text-style-def")
};

}  // namespace cutlane
