#pragma once

// Element "hidden-clip-marker": an empty marker (FCPXML 1.13 and later). Every two are equal.

#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct HiddenClipMarker {
    CUTLANE_ELEMENT(HiddenClipMarker, "hidden-clip-marker")

    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_13); }
};

}  // namespace cutlane
