#pragma once

// The timeline writer's own XML element tree: elements keep their attributes in the order they
// were set and their children in the order appended, and one serializer turns a tree into text
// (pretty printed, empty elements in the self-closing form). Text that XML cannot carry
// (control characters, broken UTF-8) never reaches the output: see `xmlSafeText`.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vistrel {

class XmlElement {
public:
    struct Attribute {
        std::string name;
        std::string value;
        friend bool operator==(const Attribute&, const Attribute&) = default;
    };
    // A child is an element or a run of character data.
    using Node = std::variant<XmlElement, std::string>;

    explicit XmlElement(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // Sets an attribute: an existing attribute of that name keeps its place and takes the new
    // value; a new one goes after the others.
    XmlElement& setAttribute(std::string_view name, std::string value);
    // Removes the attribute of that name, if any (setting it again then appends it last).
    void removeAttribute(std::string_view name);
    std::optional<std::string> attribute(std::string_view name) const;
    const std::vector<Attribute>& attributes() const { return attributes_; }

    // Appends a child element and returns a reference to the stored copy (valid until the
    // next change of this element's children).
    XmlElement& appendChild(XmlElement child);
    void appendText(std::string text);

    const std::vector<Node>& children() const { return children_; }
    // The direct child elements, in order.
    std::vector<const XmlElement*> childElements() const;
    // The first direct child element of that name, or null.
    const XmlElement* firstChild(std::string_view name) const;
    XmlElement* firstChild(std::string_view name);

    friend bool operator==(const XmlElement&, const XmlElement&) = default;

private:
    std::string name_;
    std::vector<Attribute> attributes_;
    std::vector<Node> children_;
};

struct XmlWriteOptions {
    bool prettyPrint = true;           // one element per line, indented by 4 spaces per level
    bool compactEmptyElements = true;  // <a/> instead of <a></a>
    bool xmlDeclaration = true;        // <?xml version="1.0" encoding="UTF-8"?>
};

// The document text of a tree, UTF-8. An element whose children are all text is written on
// one line with its text; everything else gets one line per child element.
std::string serializeXml(const XmlElement& root, const XmlWriteOptions& options = {});

// `text` with everything removed that an XML 1.0 document cannot hold: control characters
// other than tab, line feed and carriage return, U+FFFE and U+FFFF. Bytes that are not UTF-8
// become U+FFFD. Applied by the serializer to every name, value and text.
std::string xmlSafeText(std::string_view text);

}  // namespace vistrel
