#pragma once

// Enumerations with a raw text (the text stored in files or shown in a window), declared once
// as a table: specialise EnumTextTable<E> with
//     static constexpr std::array<std::pair<E, std::string_view>, N> rows = {{…}};
// in declaration order. Then `rawValue(e)`, `fromRawValue<E>(text)` (exactly that text, case
// included; any other text gives none) and `allCases<E>()` work for it.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vistrel {

template <class E>
struct EnumTextTable;

template <class E>
concept HasEnumText = requires {
    EnumTextTable<E>::rows;
};

template <HasEnumText E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [option, text] : EnumTextTable<E>::rows)
        if (option == value) return text;
    return {};
}

template <HasEnumText E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [option, raw] : EnumTextTable<E>::rows)
        if (raw == text) return option;
    return std::nullopt;
}

template <HasEnumText E>
constexpr auto allCases() {
    constexpr auto& rows = EnumTextTable<E>::rows;
    std::array<E, rows.size()> cases{};
    for (std::size_t i = 0; i < rows.size(); ++i) cases[i] = rows[i].first;
    return cases;
}

}  // namespace vistrel
