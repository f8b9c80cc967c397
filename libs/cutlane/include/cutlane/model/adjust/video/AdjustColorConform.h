#pragma once

// The colour conform "adjust-colorConform": the conversion between transfer functions (HLG, PQ, SDR),
// with the peak luminances of PQ sources in nits.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cutlane/model/RawValue.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustColorConform {
    enum class AutoOrManual : std::uint8_t { automatic, manual };
    enum class ConformType : std::uint8_t {
        none,
        auto_,
        hlgToSdr,
        pqToSdr,
        hlgToPq,
        pqToHlg,
        sdrToHlg75,
        sdrToHlg100,
        sdrToPq,
    };

    std::optional<bool> enabled{};
    std::optional<AutoOrManual> autoOrManual{};
    std::optional<ConformType> conformType{};
    std::optional<double> peakNitsOfPQSource{};
    std::optional<double> peakNitsOfSDRToPQSource{};

    CUTLANE_ELEMENT(AdjustColorConform, "adjust-colorConform")
};

template <>
struct RawValueTraits<AdjustColorConform::AutoOrManual> {
    using E = AdjustColorConform::AutoOrManual;
    static constexpr std::string_view typeName = "AdjustColorConform.AutoOrManual";
    static constexpr std::array<RawValueCase<E>, 2> cases{{
        {E::automatic, "automatic", "automatic"},
        {E::manual, "manual", "manual"},
    }};
};

template <>
struct RawValueTraits<AdjustColorConform::ConformType> {
    using E = AdjustColorConform::ConformType;
    static constexpr std::string_view typeName = "AdjustColorConform.ConformType";
    static constexpr std::array<RawValueCase<E>, 9> cases{{
        {E::none, "conformNone", "none"},
        {E::auto_, "conformAuto", "auto"},
        {E::hlgToSdr, "conformHLGtoSDR", "hlgToSdr"},
        {E::pqToSdr, "conformPQtoSDR", "pqToSdr"},
        {E::hlgToPq, "conformHLGtoPQ", "hlgToPq"},
        {E::pqToHlg, "conformPQtoHLG", "pqToHlg"},
        {E::sdrToHlg75, "conformSDRtoHLG75", "sdrToHlg75"},
        {E::sdrToHlg100, "conformSDRtoHLG100", "sdrToHlg100"},
        {E::sdrToPq, "conformSDRtoPQ", "sdrToPq"},
    }};
};

}  // namespace cutlane
