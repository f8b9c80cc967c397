#pragma once

// Element "audio-role-source": how the audio of one role of a referenced or synchronised source is
// used: the role (required), a range, whether it is enabled and active, and its adjustments, audio
// filters and mutes.
//
// Some FCPXML 1.11 documents place the voice isolation after the panner instead of after the
// equaliser. Such a document is read: the voice isolation found there moves into the adjustment group
// (`voiceIsolationAfterPanner` keeps it only when the group already had one). It is written at the
// group's place, where Apple's DTDs put it; the place after the panner is never written.

#include <optional>
#include <vector>

#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/Mute.h"
#include "cutlane/model/Role.h"
#include "cutlane/model/Time.h"
#include "cutlane/model/adjust/AdjustAudio.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AudioRoleSource {
    std::optional<AudioRole> role{};  // required
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};
    std::optional<bool> active{};
    AdjustAudioEnhanced adjust{};
    // Filled only by reading a 1.11 document with a second voice isolation after the panner.
    std::optional<AdjustVoiceIsolation> voiceIsolationAfterPanner{};
    std::optional<std::vector<FilterAudio>> filterAudio = std::vector<FilterAudio>{};
    std::optional<std::vector<Mute>> mutes = std::vector<Mute>{};

    CUTLANE_ELEMENT(AudioRoleSource, "audio-role-source")

    bool effectiveEnabled() const { return xml::effective<&AudioRoleSource::enabled>(*this); }
    bool effectiveActive() const { return xml::effective<&AudioRoleSource::active>(*this); }

    void afterInit(xml::Node element, const XMLContext& context);
    void beforePrepare(const XMLContext& context);
};

}  // namespace cutlane
