#include "cutlane/model/AssetClip.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<AssetClip>& AssetClip::descriptor() {
    using T = AssetClip;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::ref, "ref").required(), xml::attribute(&T::lane, "lane"),
        xml::attribute(&T::offset, "offset"), xml::attribute(&T::name, "name"),
        xml::attribute(&T::start, "start"), xml::attribute(&T::duration, "duration"),
        xml::shared::enabled(&T::enabled),
        xml::attribute(&T::srcEnable, "srcEnable").defaultValue(SrcEnable::all),
        xml::attribute(&T::audioStart, "audioStart"), xml::attribute(&T::audioDuration, "audioDuration"),
        xml::attribute(&T::format, "format"), xml::attribute(&T::tcStart, "tcStart"),
        xml::attribute(&T::tcFormat, "tcFormat"), xml::attribute(&T::modDate, "modDate"),
        xml::attribute(&T::audioRole, "audioRole"),
        xml::attribute(&T::videoRole, "videoRole").defaultValue(VideoRole::video()),
        xml::child(&T::note, "note"), xml::child(&T::conformRate, "conformRate"),
        xml::child(&T::timeMap, "timeMap"), xml::embedded(&T::adjust, "adjust"),
        xml::children(&T::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&T::audioChannelSources, "audioChannelSources", ChildQuantity::unlimited()),
        xml::children(&T::filterVideo, "filterVideo", ChildQuantity::unlimited()),
        xml::children(&T::filterAudio, "filterAudio", ChildQuantity::unlimited()),
        xml::child(&T::metadata, "metadata"));
    return table;
}

CUTLANE_DEFINE_BOXED(AssetClip)

}  // namespace cutlane
