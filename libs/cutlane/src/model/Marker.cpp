#include "cutlane/model/Marker.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/model/MarkerItem.h"

namespace cutlane {

const xml::Descriptor<Marker>& Marker::descriptor() {
    static const auto table = xml::describe<Marker>(
        xml::attribute(&Marker::start, "start").required(), xml::attribute(&Marker::duration, "duration"),
        xml::attribute(&Marker::value, "value").required(), xml::attribute(&Marker::completed, "completed"),
        xml::attribute(&Marker::note, "note"));
    return table;
}

CUTLANE_DEFINE_ITEMS(MarkerItem)

// The row of every table that holds markers, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildrenRow<MarkerItem>;

}  // namespace cutlane
