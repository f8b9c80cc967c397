#pragma once

// Story element "clip": a container clip around one story item, with its own timing and adjustments.

#include <cstdint>
#include <optional>
#include <string>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/AudioChannelSource.h"
#include "cutlane/model/ClipItem.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Clip {
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<IDREF<Format>> format{};
    std::optional<Time> audioStart{};
    std::optional<Time> audioDuration{};
    std::optional<Time> tcStart{};
    std::optional<TcFormat> tcFormat{};
    std::optional<DateTime> modDate{};
    std::optional<Note> note{};
    std::optional<ConformRate> conformRate{};
    std::optional<TimeMap> timeMap{};
    AdjustAudioVideo adjust{};
    std::optional<ClipItem> item{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<AudioChannelSource>> audioChannelSources = std::vector<AudioChannelSource>{};
    std::optional<std::vector<FilterVideoItem>> filterVideo = std::vector<FilterVideoItem>{};
    std::optional<std::vector<FilterAudio>> filterAudio = std::vector<FilterAudio>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(Clip, "clip")

    bool effectiveEnabled() const { return xml::effective<&Clip::enabled>(*this); }
};

CUTLANE_BOXED(Clip)

}  // namespace cutlane
