#include "cutlane/model/FilterAudio.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<FilterAudio>& FilterAudio::descriptor() {
    static const auto table = xml::describe<FilterAudio>(
        xml::attribute(&FilterAudio::ref, "ref").required(), xml::attribute(&FilterAudio::name, "name"),
        xml::attribute(&FilterAudio::nameOverride, "nameOverride")
            .versions(AvailabilityRange::from(FCPXMLVersion::v1_12)),
        xml::shared::enabled(&FilterAudio::enabled), xml::attribute(&FilterAudio::presetID, "presetID"),
        xml::child(&FilterAudio::data, "data"),
        xml::children(&FilterAudio::params, "params", ChildQuantity::unlimited()));
    return table;
}

// The row of every table that holds audio filters, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildrenRow<FilterAudio>;

}  // namespace cutlane
