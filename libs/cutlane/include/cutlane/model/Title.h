#pragma once

// Story element "title": a title generator (an effect) with its text, placed relative to its parent.

#include <cstdint>
#include <optional>
#include <string>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/Effect.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/Text.h"
#include "cutlane/model/TextStyle.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Title {
    std::optional<IDREF<Effect>> ref{};
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<VideoRole> role{};
    std::optional<std::vector<Param>> params = std::vector<Param>{};
    std::optional<std::vector<Text>> text = std::vector<Text>{};
    std::optional<std::vector<TextStyleDef>> textStyleDefs = std::vector<TextStyleDef>{};
    std::optional<Note> note{};
    AdjustVideo adjust{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<FilterVideoItem>> filterVideo = std::vector<FilterVideoItem>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(Title, "title")

    bool effectiveEnabled() const { return xml::effective<&Title::enabled>(*this); }
};

CUTLANE_BOXED(Title)

}  // namespace cutlane
