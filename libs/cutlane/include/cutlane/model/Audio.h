#pragma once

// Story element "audio": the sound of one source of an asset or an effect, placed relative to its parent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/OutputChannel.h"
#include "cutlane/model/ResourceReference.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/adjust/audio/AdjustVolume.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Audio {
    std::optional<IDREF<AudioResource>> ref{};
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<std::int64_t> srcID{};
    std::optional<AudioRole> role{};
    std::optional<std::vector<std::int64_t>> srcCh{};
    std::optional<std::vector<OutputChannel>> outCh{};
    std::optional<Note> note{};
    std::optional<ConformRate> conformRate{};
    std::optional<TimeMap> timeMap{};
    std::optional<AdjustVolume> adjustVolume{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<FilterAudio>> filterAudio = std::vector<FilterAudio>{};

    CUTLANE_ELEMENT(Audio, "audio")

    bool effectiveEnabled() const { return xml::effective<&Audio::enabled>(*this); }
    std::int64_t effectiveSrcID() const { return xml::effective<&Audio::srcID>(*this); }
};

CUTLANE_BOXED(Audio)

}  // namespace cutlane
