#pragma once

// Element "rating": a range of a clip, or the whole clip, marked as a favorite or rejected.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/RawValue.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Rating {
    enum class Value : std::uint8_t { favorite, reject };

    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<Value> value{};  // required
    std::optional<std::string> note{};

    CUTLANE_ELEMENT(Rating, "rating")
};

template <>
struct RawValueTraits<Rating::Value> {
    static constexpr std::string_view typeName = "Rating.Value";
    static constexpr std::array<RawValueCase<Rating::Value>, 2> cases{{
        {Rating::Value::favorite, "favorite", "favorite"},
        {Rating::Value::reject, "reject", "reject"},
    }};
};

}  // namespace cutlane
