#pragma once

// Story element "ref-clip": a use of a compound clip (a media resource holding a sequence).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/AudioRoleSource.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Media;

struct RefClip {
    // The tracks of the compound clip that the reference uses.
    enum class SrcEnable : std::uint8_t { all, audio, video };

    std::optional<IDREF<Media>> ref{};
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<SrcEnable> srcEnable{};
    std::optional<Time> audioStart{};
    std::optional<Time> audioDuration{};
    std::optional<bool> useAudioSubroles{};
    std::optional<DateTime> modDate{};
    std::optional<Note> note{};
    std::optional<ConformRate> conformRate{};
    std::optional<TimeMap> timeMap{};
    AdjustAudioVideo adjust{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<AudioRoleSource>> audioRoleSources = std::vector<AudioRoleSource>{};
    std::optional<std::vector<FilterVideoItem>> filterVideo = std::vector<FilterVideoItem>{};
    std::optional<std::vector<FilterAudio>> filterAudio = std::vector<FilterAudio>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(RefClip, "ref-clip")

    bool effectiveEnabled() const { return xml::effective<&RefClip::enabled>(*this); }
    SrcEnable effectiveSrcEnable() const { return xml::effective<&RefClip::srcEnable>(*this); }
    bool effectiveUseAudioSubroles() const { return xml::effective<&RefClip::useAudioSubroles>(*this); }
};

CUTLANE_BOXED(RefClip)

template <>
struct RawValueTraits<RefClip::SrcEnable> {
    static constexpr std::string_view typeName = "RefClip.SrcEnable";
    static constexpr std::array<RawValueCase<RefClip::SrcEnable>, 3> cases{{
        {RefClip::SrcEnable::all, "all", "all"},
        {RefClip::SrcEnable::audio, "audio", "audio"},
        {RefClip::SrcEnable::video, "video", "video"},
    }};
};

}  // namespace cutlane
