#pragma once

// Element "caption": timed text anchored in a storyline (FCPXML 1.8 and later; left out of earlier
// versions), with its texts, the style definitions they refer to and a note. Its role is plain text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Text.h"
#include "cutlane/model/TextStyle.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Caption {
    std::optional<std::int64_t> lane{};
    std::optional<Time> offset{};
    std::optional<std::string> name{};
    std::optional<Time> start{};
    std::optional<Time> duration{};  // required
    std::optional<bool> enabled{};
    std::optional<std::string> role{};
    std::optional<std::vector<Text>> text = std::vector<Text>{};
    std::optional<std::vector<TextStyleDef>> textStyleDefs = std::vector<TextStyleDef>{};
    std::optional<Note> note{};

    CUTLANE_ELEMENT(Caption, "caption")

    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_8); }
    bool effectiveEnabled() const { return xml::effective<&Caption::enabled>(*this); }
};

CUTLANE_BOXED(Caption)

}  // namespace cutlane
