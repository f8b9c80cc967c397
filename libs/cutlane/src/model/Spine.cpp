#include "cutlane/model/Spine.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Spine>& Spine::descriptor() {
    static const auto table =
        xml::describe<Spine>(xml::attribute(&Spine::lane, "lane"), xml::attribute(&Spine::offset, "offset"),
                             xml::attribute(&Spine::name, "name"), xml::attribute(&Spine::format, "format"),
                             xml::children(&Spine::items, "items", ChildQuantity::unlimited()));
    return table;
}

CUTLANE_DEFINE_BOXED(Spine)

}  // namespace cutlane
