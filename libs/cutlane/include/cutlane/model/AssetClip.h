#pragma once

// Story element "asset-clip": a range of one asset, placed relative to its parent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/Asset.h"
#include "cutlane/model/AudioChannelSource.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/Format.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AssetClip {
    // The source tracks the clip uses.
    enum class SrcEnable : std::uint8_t { all, audio, video };

    std::optional<IDREF<Asset>> ref{};
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<SrcEnable> srcEnable{};
    std::optional<Time> audioStart{};
    std::optional<Time> audioDuration{};
    std::optional<IDREF<Format>> format{};
    std::optional<Time> tcStart{};
    std::optional<TcFormat> tcFormat{};
    std::optional<DateTime> modDate{};
    std::optional<AudioRole> audioRole{};
    std::optional<VideoRole> videoRole{};
    std::optional<Note> note{};
    std::optional<ConformRate> conformRate{};
    std::optional<TimeMap> timeMap{};
    AdjustAudioVideo adjust{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<AudioChannelSource>> audioChannelSources = std::vector<AudioChannelSource>{};
    std::optional<std::vector<FilterVideoItem>> filterVideo = std::vector<FilterVideoItem>{};
    std::optional<std::vector<FilterAudio>> filterAudio = std::vector<FilterAudio>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(AssetClip, "asset-clip")

    bool effectiveEnabled() const { return xml::effective<&AssetClip::enabled>(*this); }
    SrcEnable effectiveSrcEnable() const { return xml::effective<&AssetClip::srcEnable>(*this); }
    const VideoRole& effectiveVideoRole() const { return xml::effective<&AssetClip::videoRole>(*this); }
};

CUTLANE_BOXED(AssetClip)

template <>
struct RawValueTraits<AssetClip::SrcEnable> {
    static constexpr std::string_view typeName = "AssetClip.SrcEnable";
    static constexpr std::array<RawValueCase<AssetClip::SrcEnable>, 3> cases{{
        {AssetClip::SrcEnable::all, "all", "all"},
        {AssetClip::SrcEnable::audio, "audio", "audio"},
        {AssetClip::SrcEnable::video, "video", "video"},
    }};
};

constexpr bool audioActive(AssetClip::SrcEnable s) { return s != AssetClip::SrcEnable::video; }
constexpr bool videoActive(AssetClip::SrcEnable s) { return s != AssetClip::SrcEnable::audio; }

}  // namespace cutlane
