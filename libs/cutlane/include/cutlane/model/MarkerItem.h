#pragma once

// The annotations a clip carries in its time range: markers, chapter markers, ratings, keywords,
// analysis markers and hidden-clip markers (the last from FCPXML 1.13; written for earlier versions they
// are left out).

#include <array>
#include <cstddef>
#include <string_view>
#include <variant>

#include "cutlane/model/AnalysisMarker.h"
#include "cutlane/model/ChapterMarker.h"
#include "cutlane/model/HiddenClipMarker.h"
#include "cutlane/model/Keyword.h"
#include "cutlane/model/Marker.h"
#include "cutlane/model/Rating.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct MarkerItem : std::variant<Marker, ChapterMarker, Rating, Keyword, AnalysisMarker, HiddenClipMarker> {
    using Variant = std::variant<Marker, ChapterMarker, Rating, Keyword, AnalysisMarker, HiddenClipMarker>;
    using Variant::Variant;
    static constexpr std::string_view description = "%marker_item";
    static constexpr std::array<std::size_t, 6> trialOrder{0, 1, 2, 3, 4, 5};
    CUTLANE_ITEMS(MarkerItem)
};

}  // namespace cutlane
