#pragma once

// Element "analysis-marker": what clip analysis found over a range: one or more shot types and
// stabilisation findings, in document order. Repeated findings are read and written as they stand;
// `checkContent` reports them.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/ContentRule.h"
#include "cutlane/model/ShotType.h"
#include "cutlane/model/StabilizationType.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AnalysisMarker {
    // One finding: a "shot-type" or a "stabilization-type".
    struct Item : std::variant<ShotType, StabilizationType> {
        using Variant = std::variant<ShotType, StabilizationType>;
        using Variant::Variant;
        static constexpr std::string_view description = "[analysis marker item]";
        static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
        CUTLANE_ITEMS(Item)
    };

    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<std::vector<Item>> items = std::vector<Item>{};  // at least one

    CUTLANE_ELEMENT(AnalysisMarker, "analysis-marker")

    // One violation for each item that repeats an earlier one, at "<path>[<index>]" (three equal items
    // give two, the second's and the third's).
    void checkContent(const std::string& path, const ReportViolation& report) const;
};

}  // namespace cutlane
