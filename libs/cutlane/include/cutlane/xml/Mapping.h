#pragma once

// Reading and writing values of every node type: the library's XML entry points.
//
// Node types (`NodeConvertible`) are: table-driven elements (`CUTLANE_ELEMENT`), hand-written elements
// (`elementName`, `readElement`, `prepareElement`), custom nodes (comments, character data), item
// enumerations (a `std::variant` of alternatives with a separate trial order), and `Box<T>`.
//
// Reading an element reads all its attributes first (in field order), then matches its child nodes
// against the child fields in declaration order with the content-model matcher (ContentModel.h);
// plain comments may stand anywhere. Only the winning path of the match is kept. Writing leaves out,
// without a report, whatever the target version does not support.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/FCPXMLError.h"
#include "cutlane/xml/ContentModel.h"
#include "cutlane/xml/Element.h"
#include "cutlane/xml/XMLContext.h"
#include "cutlane/xml/XmlNode.h"
#include "cutlane/xml/XmlWriter.h"
#include "cutlane/xml/detail/NodeOps.h"

namespace cutlane::xml {

// ---- Public entry points ------------------------------------------------------------------------------

// The text that names a node type in messages: an element's name, "[spine item]", "comment".
template <NodeConvertible T>
std::string_view description() {
    return NodeOps<T>::description();
}

// Whether the node is one that T reads.
template <NodeConvertible T>
bool matches(Node node) {
    return NodeOps<T>::matches(node);
}

// Reads a value of T from a node, for a document of the context's version.
template <NodeConvertible T>
T read(Node node, const XMLContext& context) {
    return NodeOps<T>::read(node, context);
}

// Writes the value as a new detached node for the context's target version; empty when the value does
// not exist in that version.
template <NodeConvertible T>
OwnedNode write(const T& value, const XMLContext& context) {
    return NodeOps<T>::write(value, context);
}

// Reads an element's attributes and child nodes into the fields of `value` (which the caller created).
template <class T>
requires(TableElement<T> || TableGroup<T>) void apply(Node element, T& value, const XMLContext& context) {
    detail::readInto(value, element, context);
}

// Adds the fields of `value` to an element (attributes and child nodes, in field order).
template <class T>
requires(TableElement<T> || TableGroup<T>) void prepare(Node element, const T& value,
                                                        const XMLContext& context) {
    TreeSink sink(element);
    detail::writeFields(value, sink, context);
}

// The value as XML text, written straight from the model (no tree); empty when the value does not
// exist in the version. The same text as writing the tree and serialising it, only faster.
template <NodeConvertible T>
std::string writeString(const T& value, const XMLContext& context) {
    std::string out;
    StringSink sink(out);
    NodeOps<T>::writeTo(value, context, sink);
    return out;
}

// The value written for version 1.14 as compact XML, or its description when nothing can be written.
template <NodeConvertible T>
std::string debugDescription(const T& value) {
    try {
        std::string out;
        StringSink sink(out);
        if (NodeOps<T>::writeTo(value, XMLContext{FCPXMLVersion::v1_14}, sink)) return out;
    } catch (...) {
    }
    return std::string(NodeOps<T>::description());
}

// ---- Element helpers -------------------------------------------------------------------------------

// Appends a text node.
void addText(Node element, std::string_view value);
// Parses `value` as XML content and appends copies of the resulting nodes; throws ParseError (and
// adds nothing) when it is not well-formed.
void addPCDATA(Node element, std::string_view value);
// The XML text of all child nodes, concatenated; nothing when the element has no child nodes.
std::optional<std::string> contentXmlString(Node element);
// The child elements in document order; nothing when the element has no child nodes at all (an
// element holding only text or comments gives an empty list).
std::optional<std::vector<Node>> childElements(Node element);

// Appends the value written for the context's version; nothing for an absent value or one that the
// version lacks. A writer error passes through and nothing is added.
template <NodeConvertible T>
void addChild(Node element, const std::optional<T>& value, const XMLContext& context) {
    if (!value) return;
    if (OwnedNode node = write(*value, context)) element.appendChild(std::move(node));
}
template <NodeConvertible T>
void addChild(Node element, const T& value, const XMLContext& context) {
    if (OwnedNode node = write(value, context)) element.appendChild(std::move(node));
}

// Appends each value in order, as addChild does. The first writer error stops the loop and passes
// through; the nodes appended before it stay.
template <NodeConvertible T>
void addChildren(Node element, const std::vector<T>& values, const XMLContext& context) {
    for (const T& value : values) addChild(element, value, context);
}

// Runs all child nodes of `element` through the expectations that `builder` adds to a fresh
// Expect<Node>, turning the matcher's failures into the library's errors (minimumChildren for a
// missing minimum, invalidNode for an unexpected node; unexpectedFailure passes through).
template <class Builder>
void processChildren(Node element, Builder&& builder);

namespace detail {
[[noreturn]] void rethrowAsLibraryError(const ExpectationError& e, Node element);
[[noreturn]] void rethrowChildValueError(const ExpectationError& e, Node element,
                                         std::string_view description);
}  // namespace detail

template <class Builder>
void processChildren(Node element, Builder&& builder) {
    const std::vector<Node> items = element.children();
    Expect<Node> expect;
    builder(expect);
    try {
        expect.process(items);
    } catch (const ExpectationError& e) {
        detail::rethrowAsLibraryError(e, element);
    }
}

// Every child element read as T (every child element must be one).
template <NodeConvertible T>
std::vector<T> childValues(Node element, const XMLContext& context) {
    std::vector<T> out;
    const std::vector<Node> items = element.childElements();
    Expect<Node> expect;
    expect.unlimited(
        std::string(description<T>()), [](const Node& n) { return matches<T>(n); }, {},
        [&](const Node& n) { out.push_back(read<T>(n, context)); });
    try {
        expect.process(items);
    } catch (const ExpectationError& e) {
        detail::rethrowChildValueError(e, element, description<T>());
    }
    return out;
}

// The one child element, read as T; missingChild when there is none.
template <NodeConvertible T>
T childValue(Node element, const XMLContext& context) {
    if (!element.firstChild()) throw FCPXMLError::missingChild(NodeOps<T>::typeName());
    std::optional<T> out;
    const std::vector<Node> items = element.childElements();
    Expect<Node> expect;
    expect.exactly(
        1, std::string(description<T>()), [](const Node& n) { return matches<T>(n); }, {},
        [&](const Node& n) { out = read<T>(n, context); });
    try {
        expect.process(items);
    } catch (const ExpectationError& e) {
        detail::rethrowChildValueError(e, element, description<T>());
    }
    if (!out) throw FCPXMLError::missingChild(NodeOps<T>::typeName());
    return std::move(*out);
}

// The child element read as T, or `defaultValue` when there is none.
template <NodeConvertible T>
std::optional<T> childValue(Node element, const XMLContext& context, std::optional<T> defaultValue) {
    if (!element.firstChild()) return defaultValue;
    std::optional<T> out;
    const std::vector<Node> items = element.childElements();
    Expect<Node> expect;
    expect.optional(
        std::string(description<T>()), [](const Node& n) { return matches<T>(n); }, {},
        [&](const Node& n) { out = read<T>(n, context); });
    try {
        expect.process(items);
    } catch (const ExpectationError& e) {
        detail::rethrowChildValueError(e, element, description<T>());
    }
    return out ? out : defaultValue;
}

}  // namespace cutlane::xml
