#include "cutlane/model/Title.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<Title>& Title::descriptor() {
    using T = Title;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::ref, "ref").required(), xml::attribute(&T::lane, "lane"),
        xml::attribute(&T::offset, "offset"), xml::attribute(&T::name, "name"),
        xml::attribute(&T::start, "start"), xml::attribute(&T::duration, "duration").required(),
        xml::shared::enabled(&T::enabled), xml::attribute(&T::role, "role"),
        xml::children(&T::params, "params", ChildQuantity::unlimited()),
        xml::children(&T::text, "text", ChildQuantity::unlimited()),
        xml::children(&T::textStyleDefs, "textStyleDefs", ChildQuantity::unlimited()),
        xml::child(&T::note, "note"), xml::embedded(&T::adjust, "adjust"),
        xml::children(&T::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&T::filterVideo, "filterVideo", ChildQuantity::unlimited()),
        xml::child(&T::metadata, "metadata"));
    return table;
}

CUTLANE_DEFINE_BOXED(Title)

}  // namespace cutlane
