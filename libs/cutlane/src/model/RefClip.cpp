#include "cutlane/model/RefClip.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<RefClip>& RefClip::descriptor() {
    using T = RefClip;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::ref, "ref").required(), xml::attribute(&T::lane, "lane"),
        xml::attribute(&T::offset, "offset"), xml::attribute(&T::name, "name"),
        xml::attribute(&T::start, "start"), xml::attribute(&T::duration, "duration").required(),
        xml::shared::enabled(&T::enabled),
        xml::attribute(&T::srcEnable, "srcEnable").defaultValue(SrcEnable::all),
        xml::attribute(&T::audioStart, "audioStart"), xml::attribute(&T::audioDuration, "audioDuration"),
        xml::shared::flag(&T::useAudioSubroles, "useAudioSubroles"), xml::attribute(&T::modDate, "modDate"),
        xml::child(&T::note, "note"), xml::child(&T::conformRate, "conformRate"),
        xml::child(&T::timeMap, "timeMap"), xml::embedded(&T::adjust, "adjust"),
        xml::children(&T::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&T::audioRoleSources, "audioRoleSources", ChildQuantity::unlimited()),
        xml::children(&T::filterVideo, "filterVideo", ChildQuantity::unlimited()),
        xml::children(&T::filterAudio, "filterAudio", ChildQuantity::unlimited()),
        xml::child(&T::metadata, "metadata"));
    return table;
}

CUTLANE_DEFINE_BOXED(RefClip)

}  // namespace cutlane
