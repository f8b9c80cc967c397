#include "cutlane/model/Note.h"

#include "cutlane/xml/Mapping.h"

namespace cutlane {

Note Note::readElement(xml::Node element, const XMLContext&) {
    return Note(xml::contentXmlString(element).value_or(std::string()));
}

void Note::prepareElement(xml::Node element, const XMLContext&) const { xml::addPCDATA(element, value); }

}  // namespace cutlane
