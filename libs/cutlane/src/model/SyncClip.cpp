#include "cutlane/model/SyncClip.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<SyncClip>& SyncClip::descriptor() {
    using C = SyncClip;
    static const auto table = xml::describe<C>(
        xml::attribute(&C::lane, "lane"), xml::attribute(&C::offset, "offset"),
        xml::attribute(&C::name, "name"), xml::attribute(&C::start, "start"),
        xml::attribute(&C::duration, "duration").required(), xml::shared::enabled(&C::enabled),
        xml::attribute(&C::format, "format"), xml::attribute(&C::audioStart, "audioStart"),
        xml::attribute(&C::audioDuration, "audioDuration"), xml::attribute(&C::tcStart, "tcStart"),
        xml::attribute(&C::tcFormat, "tcFormat"), xml::attribute(&C::modDate, "modDate"),
        xml::child(&C::note, "note"), xml::child(&C::conformRate, "conformRate"),
        xml::child(&C::timeMap, "timeMap"), xml::embedded(&C::adjust, "adjust"),
        xml::child(&C::item, "item").required(),
        xml::children(&C::anchored, "anchored", ChildQuantity::unlimited()),
        xml::children(&C::markers, "markers", ChildQuantity::unlimited()),
        xml::children(&C::syncSources, "syncSources", ChildQuantity::unlimited()),
        xml::children(&C::filterVideo, "filterVideo", ChildQuantity::unlimited()),
        xml::children(&C::filterAudio, "filterAudio", ChildQuantity::unlimited()),
        xml::child(&C::metadata, "metadata"));
    return table;
}

bool SyncClip::effectiveEnabled() const { return xml::effective<&SyncClip::enabled>(*this); }

CUTLANE_DEFINE_BOXED(SyncClip)

}  // namespace cutlane
