#include "cutlane/model/Audition.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Audition>& Audition::descriptor() {
    static const auto table = xml::describe<Audition>(
        xml::attribute(&Audition::lane, "lane"), xml::attribute(&Audition::offset, "offset"),
        xml::attribute(&Audition::modDate, "modDate"), xml::child(&Audition::active, "active").required(),
        xml::children(&Audition::alternatives, "alternatives", ChildQuantity::unlimited()));
    return table;
}

CUTLANE_DEFINE_BOXED(Audition)

}  // namespace cutlane
