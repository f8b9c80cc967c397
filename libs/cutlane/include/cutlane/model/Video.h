#pragma once

// Story element "video": the picture of an asset or an effect, placed relative to its parent.

#include <cstdint>
#include <optional>
#include <string>

#include "cutlane/model/ConformRate.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/ResourceReference.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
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
    std::optional<Note> note{};
    std::optional<ConformRate> conformRate{};
    std::optional<TimeMap> timeMap{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<Reserved> reserved{};

    CUTLANE_ELEMENT(Video, "video")

    bool effectiveEnabled() const { return xml::effective<&Video::enabled>(*this); }
    std::int64_t effectiveSrcID() const { return xml::effective<&Video::srcID>(*this); }
    const VideoRole& effectiveRole() const { return xml::effective<&Video::role>(*this); }
};

}  // namespace cutlane
