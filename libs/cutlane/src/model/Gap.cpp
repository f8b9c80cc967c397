#include "cutlane/model/Gap.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<Gap>& Gap::descriptor() {
    using T = Gap;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::name, "name"), xml::attribute(&T::offset, "offset"),
        xml::attribute(&T::start, "start"), xml::attribute(&T::duration, "duration").required(),
        xml::shared::enabled(&T::enabled), xml::child(&T::note, "note"),
        xml::children(&T::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::child(&T::metadata, "metadata"));
    return table;
}

CUTLANE_DEFINE_BOXED(Gap)

}  // namespace cutlane
