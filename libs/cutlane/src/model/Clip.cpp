#include "cutlane/model/Clip.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<Clip>& Clip::descriptor() {
    using T = Clip;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::lane, "lane"), xml::attribute(&T::offset, "offset"),
        xml::attribute(&T::name, "name"), xml::attribute(&T::start, "start"),
        xml::attribute(&T::duration, "duration").required(), xml::shared::enabled(&T::enabled),
        xml::attribute(&T::format, "format"), xml::attribute(&T::audioStart, "audioStart"),
        xml::attribute(&T::audioDuration, "audioDuration"), xml::attribute(&T::tcStart, "tcStart"),
        xml::attribute(&T::tcFormat, "tcFormat"), xml::attribute(&T::modDate, "modDate"),
        xml::child(&T::note, "note"), xml::child(&T::conformRate, "conformRate"),
        xml::child(&T::timeMap, "timeMap"), xml::embedded(&T::adjust, "adjust"),
        xml::child(&T::item, "item").required(),
        xml::children(&T::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&T::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&T::audioChannelSources, "audioChannelSources", ChildQuantity::unlimited()),
        xml::children(&T::filterVideo, "filterVideo", ChildQuantity::unlimited()),
        xml::children(&T::filterAudio, "filterAudio", ChildQuantity::unlimited()),
        xml::child(&T::metadata, "metadata"));
    return table;
}

CUTLANE_DEFINE_BOXED(Clip)

}  // namespace cutlane
