#pragma once

// Element "locator": a resource naming an external file by URL text (never parsed), with optional
// bookmark data. Elements refer to it by its id ("dataLocator"); the element exists from FCPXML 1.10 on
// and is left out of earlier versions.

#include <optional>
#include <string>

#include "cutlane/model/Bookmark.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/ID.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct Locator {
    std::optional<ID> id{};            // required
    std::optional<std::string> url{};  // required
    std::optional<Bookmark> bookmark{};

    CUTLANE_ELEMENT(Locator, "locator")

    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_10); }
};

}  // namespace cutlane
