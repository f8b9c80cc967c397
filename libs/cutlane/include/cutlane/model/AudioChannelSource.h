#pragma once

// Element "audio-channel-source": how a group of a clip's source audio channels is used: which channels
// ("srcCh", required: at least one), which output channels they feed, their role, a range, whether they
// are enabled and active, and their adjustments, audio filters and mutes.

#include <cstdint>
#include <optional>
#include <vector>

#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/Mute.h"
#include "cutlane/model/OutputChannel.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/adjust/AdjustAudio.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AudioChannelSource {
    std::optional<std::vector<std::int64_t>> srcCh{};  // required, not empty
    std::optional<std::vector<OutputChannel>> outCh{};
    std::optional<AudioRole> role{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<bool> active{};
    AdjustAudioEnhanced adjust{};
    std::optional<std::vector<FilterAudio>> filterAudio = std::vector<FilterAudio>{};
    std::optional<std::vector<Mute>> mutes = std::vector<Mute>{};

    CUTLANE_ELEMENT(AudioChannelSource, "audio-channel-source")

    bool effectiveEnabled() const { return xml::effective<&AudioChannelSource::enabled>(*this); }
    bool effectiveActive() const { return xml::effective<&AudioChannelSource::active>(*this); }
    // A source must name at least one channel: reading refuses an empty "srcCh", writing a source
    // without channels (its "srcCh" would be missing).
    void afterInit(xml::Node element, const XMLContext& context);
    void beforePrepare(const XMLContext& context);
};

// The first source whose channels include `channel`, or null.
const AudioChannelSource* find(const std::vector<AudioChannelSource>& sources, std::int64_t channel);

}  // namespace cutlane
