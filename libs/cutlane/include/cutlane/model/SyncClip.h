#pragma once

// Element "sync-clip": a container clip of synchronised material: its content item (a storyline, a clip
// or another container), the common clip attributes, a format, separate audio timing, a timecode
// origin, retiming, adjustments, anchored items, annotations, sync sources, filters and metadata.
// Writing a sync-clip without a content item, or whose content does not exist in the target version,
// fails: the element would not read back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/SyncClipItem.h"
#include "cutlane/model/SyncSource.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Format;

struct SyncClip {
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};  // required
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
    std::optional<SyncClipItem> item{};  // required
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<SyncSource>> syncSources = std::vector<SyncSource>{};
    std::optional<std::vector<FilterVideoItem>> filterVideo = std::vector<FilterVideoItem>{};
    std::optional<std::vector<FilterAudio>> filterAudio = std::vector<FilterAudio>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(SyncClip, "sync-clip")

    bool effectiveEnabled() const;
};

CUTLANE_BOXED(SyncClip)

}  // namespace cutlane
