#pragma once

// Story element "video": the picture of an asset or an effect, placed relative to its parent.

#include <cstdint>
#include <optional>
#include <string>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/ResourceReference.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Video {
    std::optional<std::int64_t> lane{};
    std::optional<std::string> name{};
    std::optional<Time> offset{};
    std::optional<IDREF<VideoResource>> ref{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<std::int64_t> srcID{};
    std::optional<VideoRole> role{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};
    std::optional<Note> note{};
    std::optional<ConformRate> conformRate{};
    std::optional<TimeMap> timeMap{};
    AdjustVideo adjust{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<FilterVideoItem>> filterVideo = std::vector<FilterVideoItem>{};
    std::optional<Reserved> reserved{};

    CUTLANE_ELEMENT(Video, "video")

    bool effectiveEnabled() const { return xml::effective<&Video::enabled>(*this); }
    std::int64_t effectiveSrcID() const { return xml::effective<&Video::srcID>(*this); }
    const VideoRole& effectiveRole() const { return xml::effective<&Video::role>(*this); }
};

CUTLANE_BOXED(Video)

}  // namespace cutlane
