#pragma once

// Element "spine": a storyline, its items played one after another. A sequence's spine is the primary
// storyline; a spine among a clip's anchored items is a secondary one, placed by its lane and offset.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/ID.h"
#include "cutlane/model/SpineItem.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Format;

struct Spine {
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<IDREF<Format>> format{};
    std::optional<std::vector<SpineItem>> items = std::vector<SpineItem>{};

    CUTLANE_ELEMENT(Spine, "spine")
};

CUTLANE_BOXED(Spine)

}  // namespace cutlane
