#pragma once

// The library's XML serializer. It writes exactly what the FCPXML writers expect and nothing else:
// attributes in the order they were added, double quotes around attribute values, an element without
// content as one self-closing tag with no space before "/>" ("<a/>"), text escaped as character data
// ("&amp;", "&lt;", "&gt;"; in attributes also "&quot;" and tab, line feed and carriage return as
// character references so they survive a round trip). It never depends on the process locale.

#include <string>
#include <string_view>
#include <vector>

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

// Where element writers put their output: either a tree of nodes (TreeSink) or XML text written as it
// comes (StringSink, no tree at all). Both give the same text.
class Sink {
public:
    virtual ~Sink() = default;
    // Opens an element inside the innermost open element (or as the result).
    virtual void startElement(std::string_view name) = 0;
    // Adds an attribute to the innermost open element (also after it has content).
    virtual void attribute(std::string_view name, std::string_view value) = 0;
    virtual void endElement() = 0;
    // A finished subtree (hand-written elements, comments, text).
    virtual void node(OwnedNode node) = 0;
};

class TreeSink final : public Sink {
public:
    TreeSink() = default;
    // Writes into an element that already exists (the caller owns it).
    explicit TreeSink(Node element) { open_.push_back(element); }
    void startElement(std::string_view name) override;
    void attribute(std::string_view name, std::string_view value) override;
    void endElement() override;
    void node(OwnedNode node) override;
    // The written root, when there was one.
    OwnedNode take() { return std::move(root_); }

private:
    OwnedNode root_;
    std::vector<Node> open_;
};

class StringSink final : public Sink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void startElement(std::string_view name) override;
    void attribute(std::string_view name, std::string_view value) override;
    void endElement() override;
    void node(OwnedNode node) override;

private:
    struct Open {
        std::string name;
        std::size_t tagEnd;  // where the start tag's attributes end
        bool hasContent;
    };
    void beginContent();
    std::string& out_;
    std::vector<Open> open_;
};

// Attribute text as the serializer escapes it.
void appendEscapedAttribute(std::string& out, std::string_view value);

// A whole document: the XML declaration (version 1.0, UTF-8, standalone "yes"; left out when pretty
// printed, since the indentation is white space the external DTD must account for), the document
// type declaration when the document has one, then the root element and a final line break.
std::string toXMLString(const Document& document, const WriteOptions& options = {});

}  // namespace cutlane::xml
