#pragma once

// Element "adjust-voiceIsolation": the strength of the voice isolation (FCPXML 1.11 and later; left out of
// earlier versions).

#include <optional>

#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustVoiceIsolation {
    std::optional<double> amount{};  // required

    CUTLANE_ELEMENT(AdjustVoiceIsolation, "adjust-voiceIsolation")

    AvailabilityRange available() const { return AvailabilityRange::from(FCPXMLVersion::v1_11); }
};

}  // namespace cutlane
