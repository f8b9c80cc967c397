#pragma once

// The library's XML serializer. It writes exactly what the FCPXML writers expect and nothing else:
// attributes in the order they were added, double quotes around attribute values, an element without
// content as one self-closing tag with no space before "/>" ("<a/>"), text escaped as character data
// ("&amp;", "&lt;", "&gt;"; in attributes also "&quot;" and tab, line feed and carriage return as
// character references so they survive a round trip). It never depends on the process locale.

#include <string>

#include "cutlane/xml/XmlNode.h"

namespace cutlane::xml {

struct WriteOptions {
    // Indent nested elements on lines of their own. Elements whose content holds text or CDATA stay on
    // one line, so no white space is ever added to text content.
    bool pretty = false;
    int indent = 4;
};

// One node (and its subtree) as XML text.
std::string toXMLString(Node node, const WriteOptions& options = {});
void appendXMLString(std::string& out, Node node, const WriteOptions& options = {});

// A whole document: the XML declaration (version 1.0, UTF-8, standalone), the document type
// declaration when the document has one, then the root element and a final line break.
std::string toXMLString(const Document& document, const WriteOptions& options = {});

}  // namespace cutlane::xml
