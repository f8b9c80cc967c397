#pragma once

// Elements "mc-clip" and "mc-source": a multicam clip in a storyline, referring to a media resource
// whose content is a multicam, and the angle sources that say what each angle contributes.
//
// The two srcEnable attributes differ: a multicam clip's is "all" unless set and then left out; an
// angle source's starts as "all" in a new value and is written whenever it holds a value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/AudioRoleSource.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustAudio.h"
#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Media;

struct MCSource {
    enum class SrcEnable : std::uint8_t { audio, video, all, none };

    std::optional<std::string> angleID{};  // required
    std::optional<SrcEnable> srcEnable = SrcEnable::all;
    std::optional<std::vector<AudioRoleSource>> audioRoleSources = std::vector<AudioRoleSource>{};
    AdjustVideo adjust{};
    std::optional<std::vector<FilterVideoItem>> filterVideo = std::vector<FilterVideoItem>{};

    CUTLANE_ELEMENT(MCSource, "mc-source")

    SrcEnable effectiveSrcEnable() const;
    bool audioActive() const;
    bool videoActive() const;
};

struct MCClip {
    enum class SrcEnable : std::uint8_t { all, audio, video };

    std::optional<IDREF<Media>> ref{};  // required
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};  // required
    std::optional<bool> enabled{};
    std::optional<SrcEnable> srcEnable{};
    std::optional<Time> audioStart{};
    std::optional<Time> audioDuration{};
    std::optional<DateTime> modDate{};
    std::optional<Note> note{};
    std::optional<ConformRate> conformRate{};
    std::optional<TimeMap> timeMap{};
    AdjustAudio adjust{};
    std::optional<std::vector<MCSource>> sources = std::vector<MCSource>{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<std::vector<FilterAudio>> filterAudio = std::vector<FilterAudio>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(MCClip, "mc-clip")

    bool effectiveEnabled() const;
    SrcEnable effectiveSrcEnable() const;
    // The sources that give audio (srcEnable audio or all), in order.
    std::vector<MCSource> audioSources() const;
    // The first source that gives video (srcEnable video or all), or nothing.
    std::optional<MCSource> videoSource() const;
};

CUTLANE_BOXED(MCClip)

template <>
struct RawValueTraits<MCSource::SrcEnable> {
    static constexpr std::string_view typeName = "MCSource.SrcEnable";
    static constexpr std::array<RawValueCase<MCSource::SrcEnable>, 4> cases{{
        {MCSource::SrcEnable::audio, "audio", "audio"},
        {MCSource::SrcEnable::video, "video", "video"},
        {MCSource::SrcEnable::all, "all", "all"},
        {MCSource::SrcEnable::none, "none", "none"},
    }};
};

template <>
struct RawValueTraits<MCClip::SrcEnable> {
    static constexpr std::string_view typeName = "MCClip.SrcEnable";
    static constexpr std::array<RawValueCase<MCClip::SrcEnable>, 3> cases{{
        {MCClip::SrcEnable::all, "all", "all"},
        {MCClip::SrcEnable::audio, "audio", "audio"},
        {MCClip::SrcEnable::video, "video", "video"},
    }};
};

}  // namespace cutlane
