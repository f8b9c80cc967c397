#include "cutlane/model/Caption.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<Caption>& Caption::descriptor() {
    static const auto table = xml::describe<Caption>(
        xml::attribute(&Caption::lane, "lane"), xml::attribute(&Caption::offset, "offset"),
        xml::attribute(&Caption::name, "name"), xml::attribute(&Caption::start, "start"),
        xml::attribute(&Caption::duration, "duration").required(), xml::shared::enabled(&Caption::enabled),
        xml::attribute(&Caption::role, "role"),
        xml::children(&Caption::text, "text", ChildQuantity::unlimited()),
        xml::children(&Caption::textStyleDefs, "textStyleDefs", ChildQuantity::unlimited()),
        xml::child(&Caption::note, "note"));
    return table;
}

CUTLANE_DEFINE_BOXED(Caption)

}  // namespace cutlane
