#pragma once

// What the audio adjustment groups have in common, for code that works on any of them: every group
// has `volume` and `panner` (also the audio-video group of clips); the enhanced group also has
// loudness, noise and hum reduction, the equaliser and voice isolation. Each is the group's own member.

#include <concepts>
#include <optional>

namespace cutlane {

struct AdjustVolume;
struct AdjustPanner;
struct AdjustLoudness;
struct AdjustNoiseReduction;
struct AdjustHumReduction;
struct AdjustAudioEQ;
struct AdjustVoiceIsolation;

template <class G>
concept IntrinsicParamsAudio = requires(G& group) {
    { group.volume } -> std::same_as<std::optional<AdjustVolume>&>;
    { group.panner } -> std::same_as<std::optional<AdjustPanner>&>;
};

template <class G>
concept EnhancedParamsAudio = IntrinsicParamsAudio<G> && requires(G& group) {
    { group.loudness } -> std::same_as<std::optional<AdjustLoudness>&>;
    { group.noiseReduction } -> std::same_as<std::optional<AdjustNoiseReduction>&>;
    { group.humReduction } -> std::same_as<std::optional<AdjustHumReduction>&>;
    { group.eq } -> std::same_as<std::optional<AdjustAudioEQ>&>;
    { group.voiceIsolation } -> std::same_as<std::optional<AdjustVoiceIsolation>&>;
};

}  // namespace cutlane
