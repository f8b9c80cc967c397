#pragma once

// Story element "transition": a blend between the neighbouring items of a storyline.

#include <optional>
#include <string>

#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/TextContent.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Transition {
    std::optional<std::string> name{};
    std::optional<Time> offset{};
    std::optional<Time> duration{};
    std::optional<FilterVideo> filterVideo{};
    std::optional<FilterAudio> filterAudio{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<Metadata> metadata{};
    std::optional<Reserved> reserved{};

    CUTLANE_ELEMENT(Transition, "transition")
};

CUTLANE_BOXED(Transition)

}  // namespace cutlane
