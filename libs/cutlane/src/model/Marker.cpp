#include "cutlane/model/Marker.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Marker>& Marker::descriptor() {
    static const auto table = xml::describe<Marker>(
        xml::attribute(&Marker::start, "start").required(), xml::attribute(&Marker::duration, "duration"),
        xml::attribute(&Marker::value, "value").required(), xml::attribute(&Marker::completed, "completed"),
        xml::attribute(&Marker::note, "note"));
    return table;
}

}  // namespace cutlane
