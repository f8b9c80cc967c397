#include "cutlane/model/Audio.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<Audio>& Audio::descriptor() {
    using T = Audio;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::ref, "ref").required(), xml::attribute(&T::lane, "lane"),
        xml::attribute(&T::offset, "offset"), xml::attribute(&T::name, "name"),
        xml::attribute(&T::start, "start"), xml::attribute(&T::duration, "duration").required(),
        xml::shared::enabled(&T::enabled), xml::shared::sourceID(&T::srcID), xml::attribute(&T::role, "role"),
        xml::shared::channels(&T::srcCh, "srcCh"), xml::shared::channels(&T::outCh, "outCh"),
        xml::child(&T::note, "note"), xml::child(&T::conformRate, "conformRate"),
        xml::child(&T::timeMap, "timeMap"), xml::child(&T::adjustVolume, "adjustVolume"),
        xml::children(&T::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&T::filterAudio, "filterAudio", ChildQuantity::unlimited()));
    return table;
}

CUTLANE_DEFINE_BOXED(Audio)

}  // namespace cutlane
