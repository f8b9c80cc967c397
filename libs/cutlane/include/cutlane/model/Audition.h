#pragma once

// Element "audition": candidates for one place in a timeline: the active one (the first candidate
// element) and the alternatives after it. Writing an audition without an active candidate, or whose
// active candidate does not exist in the target version, fails: the first alternative would otherwise
// become the active one when the document is read.

#include <cstdint>
#include <optional>
#include <vector>

#include "cutlane/model/AuditionItem.h"
#include "cutlane/model/DateTime.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Audition {
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<DateTime> modDate{};
    std::optional<AuditionItem> active{};  // required
    std::optional<std::vector<AuditionItem>> alternatives = std::vector<AuditionItem>{};

    CUTLANE_ELEMENT(Audition, "audition")
};

CUTLANE_BOXED(Audition)

}  // namespace cutlane
