#pragma once

// Element "marker": a named point or range of a clip. With "completed" it is a to-do marker ("1" done,
// "0" open). Its note is a plain attribute, not a "note" element.

#include <optional>
#include <string>

#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Marker {
    std::optional<Time> start{};  // required
    std::optional<Time> duration{};
    std::optional<std::string> value{};  // required
    std::optional<bool> completed{};
    std::optional<std::string> note{};

    CUTLANE_ELEMENT(Marker, "marker")
};

}  // namespace cutlane
