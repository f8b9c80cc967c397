#include "cutlane/model/Transition.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Transition>& Transition::descriptor() {
    using T = Transition;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::name, "name"), xml::attribute(&T::offset, "offset"),
        xml::attribute(&T::duration, "duration").required(), xml::child(&T::filterVideo, "filterVideo"),
        xml::child(&T::filterAudio, "filterAudio"),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::child(&T::metadata, "metadata"), xml::child(&T::reserved, "reserved"));
    return table;
}

CUTLANE_DEFINE_BOXED(Transition)

}  // namespace cutlane
