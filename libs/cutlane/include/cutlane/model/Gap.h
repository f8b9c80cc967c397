#pragma once

// Story element "gap": empty time in a storyline, which may still carry anchored items and markers.

#include <optional>
#include <string>

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Gap {
    std::optional<std::string> name{};
    std::optional<Time> offset{};
    std::optional<Time> start{};
    std::optional<Time> duration = Time();  // required; a blank gap lasts zero seconds
    std::optional<bool> enabled{};
    std::optional<Note> note{};
    std::optional<std::vector<AnchorItem>> anchored = std::vector<AnchorItem>{};
    std::optional<std::vector<MarkerItem>> markers = std::vector<MarkerItem>{};
    std::optional<Metadata> metadata{};

    CUTLANE_ELEMENT(Gap, "gap")

    bool effectiveEnabled() const { return xml::effective<&Gap::enabled>(*this); }
};

CUTLANE_BOXED(Gap)

}  // namespace cutlane
