#pragma once

// Story element "title": a title generator (an effect) with its text, placed relative to its parent.

#include <cstdint>
#include <optional>
#include <string>

#include "cutlane/model/Effect.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Title {
    std::optional<IDREF<Effect>> ref{};
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};
    std::optional<bool> enabled{};

    CUTLANE_ELEMENT(Title, "title")

    bool effectiveEnabled() const { return xml::effective<&Title::enabled>(*this); }
};

}  // namespace cutlane
