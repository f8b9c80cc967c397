#pragma once

// Element "mute": silences a range of an audio channel or role source, with an optional fade in and
// fade out.

#include <optional>

#include "cutlane/model/Fade.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Mute {
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<FadeIn> fadeIn{};
    std::optional<FadeOut> fadeOut{};

    CUTLANE_ELEMENT(Mute, "mute")
};

}  // namespace cutlane
