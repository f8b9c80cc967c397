#include "cutlane/model/LiveDrawing.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<LiveDrawing>& LiveDrawing::descriptor() {
    using T = LiveDrawing;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::lane, "lane"), xml::attribute(&T::offset, "offset"),
        xml::attribute(&T::name, "name"), xml::attribute(&T::start, "start").defaultValue(Time(0, 1)),
        xml::attribute(&T::duration, "duration").required(), xml::shared::enabled(&T::enabled),
        xml::attribute(&T::role, "role").defaultValue(VideoRole::video()),
        xml::attribute(&T::dataLocator, "dataLocator"), xml::attribute(&T::animationType, "animationType"),
        xml::children(&T::params, "params", ChildQuantity::unlimited()), xml::child(&T::note, "note"),
        xml::embedded(&T::adjust, "adjust"),
        xml::children(&T::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&T::filterVideo, "filterVideo", ChildQuantity::unlimited()));
    return table;
}

CUTLANE_DEFINE_BOXED(LiveDrawing)

}  // namespace cutlane
