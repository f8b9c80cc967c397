#pragma once

// Element "sequence": the timeline settings of a project or compound clip (duration, video format,
// timecode start and format, audio layout and rate) and its primary storyline. A sequence must have a
// format and a spine: writing one without either fails.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cutlane/model/AudioRate.h"
#include "cutlane/model/ColorSpace.h"
#include "cutlane/model/FrameRate.h"
#include "cutlane/model/ID.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/RawValue.h"
#include "cutlane/model/Spine.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Format;

struct Sequence {
    enum class AudioLayout : std::uint8_t { mono, stereo, surround };

    std::optional<Time> duration{};
    std::optional<IDREF<Format>> format{};  // required
    std::optional<Time> tcStart{};
    std::optional<TcFormat> tcFormat{};
    std::optional<AudioLayout> audioLayout{};
    std::optional<AudioRate> audioRate{};
    std::optional<std::string> renderFormat{};
    std::optional<std::string> keywords{};
    std::optional<RenderColorSpace> renderColorSpace{};  // FCPXML 1.6 only
    std::optional<Note> note{};
    std::optional<Spine> spine{};  // required
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(Sequence, "sequence")

    AudioRate effectiveAudioRate() const { return xml::effective<&Sequence::audioRate>(*this); }
};

CUTLANE_BOXED(Sequence)

template <>
struct RawValueTraits<Sequence::AudioLayout> {
    static constexpr std::string_view typeName = "Sequence.AudioLayout";
    static constexpr std::array<RawValueCase<Sequence::AudioLayout>, 3> cases{{
        {Sequence::AudioLayout::mono, "mono", "mono"},
        {Sequence::AudioLayout::stereo, "stereo", "stereo"},
        {Sequence::AudioLayout::surround, "surround", "surround"},
    }};
};

}  // namespace cutlane
