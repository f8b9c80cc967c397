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
        xml::child(&T::conformRate, "conformRate"), xml::child(&T::timeMap, "timeMap"));
    return table;
}

}  // namespace cutlane
