#pragma once

// Enumerations whose values are written as fixed texts ("raw values") in FCPXML attributes.
//
// Each such enumeration specialises `RawValueTraits<E>` with one constexpr table, in declaration order:
//
//     template <> struct RawValueTraits<TcFormat> {
//         static constexpr std::string_view typeName = "TcFormat";   // unqualified, nested as "Timept.X"
//         static constexpr std::array<RawValueCase<TcFormat>, 2> cases{{
//             {TcFormat::df, "DF", "df"},
//             {TcFormat::ndf, "NDF", "ndf"},
//         }};
//     };
//
// and the generic functions below give the text, the case name (the member's own name, used in debug
// texts and some messages) and the exact, whole-text reading. Texts are compared byte for byte: no
// trimming, no case folding.

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>

namespace cutlane {

template <class E>
struct RawValueCase {
    E value;
    std::string_view raw;       // the text written in documents
    std::string_view caseName;  // the member's name in the model ("nearestNeighbor")
};

// Specialised by every raw-text enumeration of the library.
template <class E>
struct RawValueTraits;

template <class E>
concept RawValueEnum = requires {
    { RawValueTraits<E>::typeName } -> std::convertible_to<std::string_view>;
    RawValueTraits<E>::cases;
};

// The case's text; an out-of-range value (only possible through a cast) gives an empty text.
template <RawValueEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& c : RawValueTraits<E>::cases) {
        if (c.value == value) return c.raw;
    }
    return {};
}

template <RawValueEnum E>
constexpr std::string_view caseName(E value) {
    for (const auto& c : RawValueTraits<E>::cases) {
        if (c.value == value) return c.caseName;
    }
    return {};
}

// The case whose text equals `text` exactly, or nothing.
template <RawValueEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& c : RawValueTraits<E>::cases) {
        if (c.raw == text) return c.value;
    }
    return std::nullopt;
}

// All cases in declaration order.
template <RawValueEnum E>
constexpr auto allCases() {
    std::array<E, RawValueTraits<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = RawValueTraits<E>::cases[i].value;
    return out;
}

// The type's name as messages print it ("FrameRate", "Timept.InterpolationType").
template <RawValueEnum E>
constexpr std::string_view rawValueTypeName() {
    return RawValueTraits<E>::typeName;
}

}  // namespace cutlane
