#pragma once

// Element "keyword": keyword text on a range of a clip or the whole clip. The text is kept as one value,
// commas and all.

#include <optional>
#include <string>

#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Keyword {
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<std::string> value{};  // required
    std::optional<std::string> note{};

    CUTLANE_ELEMENT(Keyword, "keyword")
};

}  // namespace cutlane
