#include "cutlane/model/Note.h"

#include "cutlane/xml/Describe.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane {

Note Note::readElement(xml::Node element, const XMLContext&) {
    return Note(xml::contentXmlString(element).value_or(std::string()));
}

void Note::prepareElement(xml::Node element, const XMLContext&) const { xml::addPCDATA(element, value); }

// The row of every table that holds a note, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildRow<Note>;

}  // namespace cutlane
