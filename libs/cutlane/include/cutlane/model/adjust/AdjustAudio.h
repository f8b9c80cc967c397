#pragma once

// The audio adjustment groups. Their members are written flat into the element that embeds the group,
// in the group's order: `AdjustAudio` (volume, panner) in multicam clips; `AdjustAudioEnhanced`
// (loudness, noise and hum reduction, equaliser, voice isolation from 1.11, volume, panner) in audio
// channel and role sources.

#include <optional>

#include "cutlane/model/adjust/EnhancedParamsAudio.h"
#include "cutlane/model/adjust/audio/AdjustEQ.h"
#include "cutlane/model/adjust/audio/AdjustHumReduction.h"
#include "cutlane/model/adjust/audio/AdjustLoudness.h"
#include "cutlane/model/adjust/audio/AdjustNoiseReduction.h"
#include "cutlane/model/adjust/audio/AdjustPanner.h"
#include "cutlane/model/adjust/audio/AdjustVoiceIsolation.h"
#include "cutlane/model/adjust/audio/AdjustVolume.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustAudio {
    std::optional<AdjustVolume> volume{};
    std::optional<AdjustPanner> panner{};

    CUTLANE_GROUP(AdjustAudio)
};

struct AdjustAudioEnhanced {
    std::optional<AdjustLoudness> loudness{};
    std::optional<AdjustNoiseReduction> noiseReduction{};
    std::optional<AdjustHumReduction> humReduction{};
    std::optional<AdjustAudioEQ> eq{};
    std::optional<AdjustVoiceIsolation> voiceIsolation{};  // from 1.11
    std::optional<AdjustVolume> volume{};
    std::optional<AdjustPanner> panner{};

    CUTLANE_GROUP(AdjustAudioEnhanced)
};

static_assert(IntrinsicParamsAudio<AdjustAudio>);
static_assert(EnhancedParamsAudio<AdjustAudioEnhanced>);

}  // namespace cutlane
