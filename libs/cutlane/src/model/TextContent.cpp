#include "cutlane/model/TextContent.h"

#include "cutlane/xml/Mapping.h"

namespace cutlane {

bool Comment::matches(xml::Node node) { return xml::isPlainComment(node); }

Comment Comment::fromXMLNode(xml::Node node, const XMLContext&) {
    if (!node || !matches(node)) {
        throw FCPXMLError::invalidNode(node ? node.xmlString() : std::string(), "it is not a comment");
    }
    return Comment{node.stringValue()};
}

xml::OwnedNode Comment::toXMLNode(const XMLContext&) const { return xml::OwnedNode::comment(value); }

bool PCDATA::matches(xml::Node node) { return node && !node.isElement(); }

PCDATA PCDATA::fromXMLNode(xml::Node node, const XMLContext&) {
    if (!node) throw FCPXMLError::invalidNode(std::string(), "it has no string value");
    return PCDATA{node.stringValue()};
}

xml::OwnedNode PCDATA::toXMLNode(const XMLContext&) const { return xml::OwnedNode::text(value); }

Reserved Reserved::readElement(xml::Node element, const XMLContext&) {
    return Reserved{xml::contentXmlString(element).value_or(std::string())};
}

void Reserved::prepareElement(xml::Node element, const XMLContext&) const { xml::addPCDATA(element, value); }

}  // namespace cutlane
