#include "cutlane/model/Keyword.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Keyword>& Keyword::descriptor() {
    static const auto table = xml::describe<Keyword>(
        xml::attribute(&Keyword::start, "start"), xml::attribute(&Keyword::duration, "duration"),
        xml::attribute(&Keyword::value, "value").required(), xml::attribute(&Keyword::note, "note"));
    return table;
}

}  // namespace cutlane
