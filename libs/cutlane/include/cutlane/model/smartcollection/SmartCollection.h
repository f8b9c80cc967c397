#pragma once

// Element "smart-collection": a named collection whose clips match any or all of its rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/RawValue.h"
#include "cutlane/model/smartcollection/MatchPropertyRules.h"
#include "cutlane/model/smartcollection/MatchRules.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

// One rule of a smart collection. The variant's order is the case order and the reading order.
struct MatchItem
    : std::variant<MatchText, MatchRatings, MatchMedia, MatchClip, MatchStabilization, MatchKeywords,
                   MatchShot, MatchProperty, MatchTime, MatchTimeRange, MatchRoles, MatchUsage,
                   MatchRepresentation, MatchMarkers, MatchAnalysisType> {
    using Variant =
        std::variant<MatchText, MatchRatings, MatchMedia, MatchClip, MatchStabilization, MatchKeywords,
                     MatchShot, MatchProperty, MatchTime, MatchTimeRange, MatchRoles, MatchUsage,
                     MatchRepresentation, MatchMarkers, MatchAnalysisType>;
    using Variant::Variant;
    static constexpr std::string_view description = "[smart-collection item]";
    static constexpr std::array<std::size_t, 15> trialOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    CUTLANE_ITEMS(MatchItem)

    // The wrapped rule's effective "enabled".
    bool enabled() const;
    // The wrapped rule's versions.
    AvailabilityRange available() const;
};

struct SmartCollection {
    enum class Match : std::uint8_t { any, all };

    std::optional<std::string> name{};
    std::optional<Match> match{};
    std::optional<std::vector<MatchItem>> items = std::vector<MatchItem>{};

    CUTLANE_ELEMENT(SmartCollection, "smart-collection")
};

template <>
struct RawValueTraits<SmartCollection::Match> {
    using E = SmartCollection::Match;
    static constexpr std::string_view typeName = "SmartCollection.Match";
    static constexpr std::array<RawValueCase<E>, 2> cases{{{E::any, "any", "any"}, {E::all, "all", "all"}}};
};

}  // namespace cutlane
