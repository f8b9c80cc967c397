#include "cutlane/model/MediaRep.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<MediaRep>& MediaRep::descriptor() {
    static const auto table = xml::describe<MediaRep>(
        xml::attribute(&MediaRep::kind, "kind").defaultValue(Kind::original).output(xml::Output::always),
        xml::attribute(&MediaRep::sig, "sig"), xml::attribute(&MediaRep::src, "src").required(),
        xml::attribute(&MediaRep::suggestedFilename, "suggestedFilename"),
        xml::child(&MediaRep::bookmark, "bookmark"));
    return table;
}

}  // namespace cutlane
