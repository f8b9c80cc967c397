#include "cutlane/model/Video.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<Video>& Video::descriptor() {
    using T = Video;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::lane, "lane"), xml::attribute(&T::name, "name"),
        xml::attribute(&T::offset, "offset"), xml::attribute(&T::ref, "ref").required(),
        xml::attribute(&T::start, "start"), xml::attribute(&T::duration, "duration").required(),
        xml::shared::enabled(&T::enabled), xml::shared::sourceID(&T::srcID),
        xml::attribute(&T::role, "role").defaultValue(VideoRole::video()),
        xml::children(&T::params, "params", ChildQuantity::unlimited()), xml::child(&T::note, "note"),
        xml::child(&T::conformRate, "conformRate"), xml::child(&T::timeMap, "timeMap"),
        xml::embedded(&T::adjust, "adjust"),
        xml::children(&T::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&T::filterVideo, "filterVideo", ChildQuantity::unlimited()),
        xml::child(&T::reserved, "reserved"));
    return table;
}

CUTLANE_DEFINE_BOXED(Video)

}  // namespace cutlane
