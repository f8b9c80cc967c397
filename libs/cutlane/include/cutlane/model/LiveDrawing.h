#pragma once

// Story element "live-drawing": a drawing whose data a locator resource holds, with its animation type,
// placed like the other story elements and carrying parameters, a note, the reduced adjustment group,
// anchored items, markers and video filters. Apple's DTDs have it from 1.11: written for an earlier
// version it is left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustLiveDrawing.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Locator;

struct LiveDrawing {
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<VideoRole> role{};
    std::optional<IDREF<Locator>> dataLocator{};
    std::optional<std::string> animationType{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};
    std::optional<Note> note{};
    AdjustLiveDrawing adjust{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<FilterVideoItem>> filterVideo = std::vector<FilterVideoItem>{};

    CUTLANE_ELEMENT(LiveDrawing, "live-drawing")

    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_11); }
};

CUTLANE_BOXED(LiveDrawing)

}  // namespace cutlane
