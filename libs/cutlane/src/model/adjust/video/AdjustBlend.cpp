#include "cutlane/model/adjust/video/AdjustBlend.h"

#include <limits>

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

namespace {

struct ModeName {
    AdjustBlend::Mode mode;
    std::string_view name;
};

using M = AdjustBlend::Mode;
constexpr std::array<ModeName, 27> kModes{{
    {M::normal, "Normal"},
    {M::subtract, "Subtract"},
    {M::darken, "Darken"},
    {M::multiply, "Multiply"},
    {M::colorBurn, "Color Burn"},
    {M::linearBurn, "Linear Burn"},
    {M::add, "Add"},
    {M::lighten, "Lighten"},
    {M::screen, "Screen"},
    {M::colorDodge, "Color Dodge"},
    {M::linearDodge, "Linear Dodge"},
    {M::overlay, "Overlay"},
    {M::softLight, "Soft Light"},
    {M::hardLight, "Hard Light"},
    {M::vividLight, "Vivid Light"},
    {M::linearLight, "Linear Light"},
    {M::pinLight, "Pin Light"},
    {M::hardMix, "Hard Mix"},
    {M::difference, "Difference"},
    {M::exclusion, "Exclusion"},
    {M::stencilAlpha, "Stencil Alpha"},
    {M::stencilLuma, "Stencil Luma"},
    {M::silhouetteAlpha, "Silhouette Alpha"},
    {M::silhouetteLuma, "Silhouette Luma"},
    {M::behind, "Behind"},
    {M::alphaAdd, "Alpha Add"},
    {M::premultipliedMix, "Premultiplied Mix"},
}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view AdjustBlend::name(Mode mode) {
    for (const auto& m : kModes) {
        if (m.mode == mode) return m.name;
    }
    return {};
}

std::string AdjustBlend::attributeText(Mode mode) {
    return std::to_string(static_cast<std::int64_t>(mode)) + " (" + std::string(name(mode)) + ")";
}

// The text must be digits, optionally followed by one blank and a parenthesised name holding no ")";
// the name is not compared with the number.
std::optional<AdjustBlend::Mode> AdjustBlend::fromAttributeText(std::string_view text) {
    std::size_t i = 0;
    std::int64_t number = 0;
    bool overflow = false;
    while (i < text.size() && isDigit(text[i])) {
        const int digit = text[i] - '0';
        if (number > (std::numeric_limits<std::int64_t>::max() - digit) / 10) overflow = true;
        if (!overflow) number = number * 10 + digit;
        ++i;
    }
    if (i == 0 || overflow) return std::nullopt;
    if (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.size() < 4 || rest.substr(0, 2) != " (" || rest.back() != ')') return std::nullopt;
        if (rest.substr(2, rest.size() - 3).find(')') != std::string_view::npos) return std::nullopt;
    }
    for (const auto& m : kModes) {
        if (static_cast<std::int64_t>(m.mode) == number) return m.mode;
    }
    return std::nullopt;
}

const xml::Descriptor<AdjustBlend>& AdjustBlend::descriptor() {
    using T = AdjustBlend;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::amount, "amount").defaultValue(1.0), xml::attribute(&T::mode, "mode"),
        xml::children(&T::params, "params", ChildQuantity::unlimited()),
        xml::child(&T::reserved, "reserved"));
    return table;
}

}  // namespace cutlane
