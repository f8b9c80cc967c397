#pragma once

// The equaliser of an audio source: a preset equaliser ("adjust-EQ", one of nine modes, with
// parameters) or a matched one ("adjust-matchEQ", its match data); `AdjustAudioEQ` holds either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustEQ {
    enum class Mode : std::uint8_t {
        flat,
        voiceEnhance,
        musicEnhance,
        loudness,
        humReduction,
        bassBoost,
        bassReduce,
        trebleBoost,
        trebleReduce,
    };

    std::optional<Mode> mode{};  // required
    std::optional<std::vector<Param>> params = std::vector<Param>{};

    CUTLANE_ELEMENT(AdjustEQ, "adjust-EQ")
};

template <>
struct RawValueTraits<AdjustEQ::Mode> {
    static constexpr std::string_view typeName = "AdjustEQ.Mode";
    static constexpr std::array<RawValueCase<AdjustEQ::Mode>, 9> cases{{
        {AdjustEQ::Mode::flat, "flat", "flat"},
        {AdjustEQ::Mode::voiceEnhance, "voice_enhance", "voiceEnhance"},
        {AdjustEQ::Mode::musicEnhance, "music_enhance", "musicEnhance"},
        {AdjustEQ::Mode::loudness, "loudness", "loudness"},
        {AdjustEQ::Mode::humReduction, "hum_reduction", "humReduction"},
        {AdjustEQ::Mode::bassBoost, "bass_boost", "bassBoost"},
        {AdjustEQ::Mode::bassReduce, "bass_reduce", "bassReduce"},
        {AdjustEQ::Mode::trebleBoost, "treble_boost", "trebleBoost"},
        {AdjustEQ::Mode::trebleReduce, "treble_reduce", "trebleReduce"},
    }};
};

struct AdjustMatchEQ {
    std::optional<Data> data{};  // required

    CUTLANE_ELEMENT(AdjustMatchEQ, "adjust-matchEQ")
};

struct AdjustAudioEQ : std::variant<AdjustEQ, AdjustMatchEQ> {
    using Variant = std::variant<AdjustEQ, AdjustMatchEQ>;
    using Variant::Variant;
    static constexpr std::string_view description = "[adjust audio EQ]";
    static constexpr std::array<std::size_t, 2> trialOrder{0, 1};
    CUTLANE_ITEMS(AdjustAudioEQ)
};

}  // namespace cutlane
