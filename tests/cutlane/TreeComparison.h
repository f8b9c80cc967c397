// Compares a parsed document's read-only tree with libxml2's own tree of the same text (for the tests
// and the document fuzzer).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cutlane/xml/XmlNode.h"

namespace cutlane::test {

// Every difference between the read-only node and libxml2's node, each with its location.
inline void compareNodes(xml::Node readOnly, xml::Node editable, const std::string& where,
                         std::vector<std::string>& differences) {
    auto differ = [&](const std::string& what) { differences.push_back(where + ": " + what); };
    if (readOnly.kind() != editable.kind()) return differ("kind");
    if (readOnly.name() != editable.name()) return differ("name " + editable.name().value_or("<none>"));
    if (readOnly.stringValue() != editable.stringValue()) differ("string value");
    if (readOnly.xpath() != editable.xpath()) {
        differ("path " + readOnly.xpath().value_or("<none>") + " vs " + editable.xpath().value_or("<none>"));
    }
    if (readOnly.xmlString() != editable.xmlString())
        differ("XML text " + readOnly.xmlString().substr(0, 200));
    if (readOnly.isElement() != editable.isElement() || readOnly.isComment() != editable.isComment())
        differ("kind tests");
    if (editable.name() &&
        readOnly.isElementNamed(*editable.name()) != editable.isElementNamed(*editable.name()))
        differ("name test");
    if (readOnly.isElementNamed("no-such-name")) differ("matches another name");
    const auto attributes = editable.attributes();
    if (readOnly.attributes() != attributes) differ("attributes");
    for (const auto& [name, value] : attributes) {
        if (readOnly.attribute(name) != editable.attribute(name)) differ("attribute " + name);
    }
    if (readOnly.attribute("no-such-attribute")) differ("has an attribute it lacks");
    if (readOnly.childCount() != editable.childCount()) return differ("child count");
    if (readOnly.childElements().size() != editable.childElements().size()) differ("child elements");
    const std::vector<xml::Node> a = readOnly.children();
    const std::vector<xml::Node> b = editable.children();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].parent() != readOnly) differ("parent of child " + std::to_string(i));
        compareNodes(a[i], b[i], where + "/" + std::to_string(i), differences);
    }
    if (!a.empty() && a.front() != readOnly.firstChild()) differ("first child");
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        if (a[i].nextSibling() != a[i + 1]) differ("next sibling of " + std::to_string(i));
    }
}

// The parse's error with its line and column, or "no error", from either tree.
inline std::string parseOutcome(std::string_view text, bool editable) {
    try {
        xml::ParseOptions options;
        options.editable = editable;
        xml::Document::parse(text, options);
    } catch (const xml::ParseError& e) {
        return std::string(e.what()) + " at " + std::to_string(e.line()) + ":" + std::to_string(e.column());
    }
    return "no error";
}

// The differences between the two trees of a document that both parse.
inline std::vector<std::string> treeDifferences(std::string_view text, bool keepWhitespace) {
    xml::ParseOptions options;
    options.keepWhitespaceText = keepWhitespace;
    const xml::Document readOnly = xml::Document::parse(text, options);
    options.editable = true;
    const xml::Document editable = xml::Document::parse(text, options);
    std::vector<std::string> differences;
    if (!readOnly.root().isReadOnly() || editable.root().isReadOnly()) differences.push_back("tree kinds");
    if (readOnly.doctypeName() != editable.doctypeName()) differences.push_back("document type");
    compareNodes(readOnly.root(), editable.root(), "", differences);
    return differences;
}

}  // namespace cutlane::test
