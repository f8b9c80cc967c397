#include "cutlane/model/Sequence.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Sequence>& Sequence::descriptor() {
    using S = Sequence;
    static const auto table = xml::describe<S>(
        xml::attribute(&S::duration, "duration"), xml::attribute(&S::format, "format").required(),
        xml::attribute(&S::tcStart, "tcStart"), xml::attribute(&S::tcFormat, "tcFormat"),
        xml::attribute(&S::audioLayout, "audioLayout"),
        xml::attribute(&S::audioRate, "audioRate").defaultValue(AudioRate::at48k).output(xml::Output::always),
        xml::attribute(&S::renderFormat, "renderFormat"), xml::attribute(&S::keywords, "keywords"),
        xml::attribute(&S::renderColorSpace, "renderColorSpace")
            .versions(AvailabilityRange::only(FCPXMLVersion::v1_6)),
        xml::child(&S::note, "note"), xml::child(&S::spine, "spine").required(),
        xml::child(&S::metadata, "metadata"));
    return table;
}

CUTLANE_DEFINE_BOXED(Sequence)

}  // namespace cutlane
