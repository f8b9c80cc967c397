#pragma once

// Element "chapter-marker": a named chapter of a clip, with the offset of its poster frame.

#include <optional>
#include <string>

#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct ChapterMarker {
    std::optional<Time> start{};  // required
    std::optional<Time> duration{};
    std::optional<std::string> value{};  // required
    std::optional<std::string> note{};
    std::optional<Time> posterOffset{};

    CUTLANE_ELEMENT(ChapterMarker, "chapter-marker")
};

}  // namespace cutlane
