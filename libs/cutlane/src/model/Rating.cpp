#include "cutlane/model/Rating.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Rating>& Rating::descriptor() {
    static const auto table = xml::describe<Rating>(
        xml::attribute(&Rating::name, "name"), xml::attribute(&Rating::start, "start"),
        xml::attribute(&Rating::duration, "duration"), xml::attribute(&Rating::value, "value").required(),
        xml::attribute(&Rating::note, "note"));
    return table;
}

}  // namespace cutlane
