// Compares a parsed document's read-only tree with libxml2's own tree of the same text (for the tests
// and the document fuzzer).
//
// The comparison reads each node's name, kind, attributes and links once, so its cost grows with the
// document's size. A node's string value and XML text, and its location path, take time in proportion
// to its subtree and to its depth times the width of the levels above it; comparing them at every node
// would cost size × depth (minutes for a deep document of a megabyte). They are compared at the root
// (the whole text), at every node without children, at every node whose subtree is small, and at every
// node whose path is short: every byte of the text is still compared, and every kind of node at some
// place of every level.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutlane/xml/XmlNode.h"

namespace cutlane::test {

// How much the last comparison read: the bytes of the string values and XML texts it compared, and the
// steps of the location paths (one per sibling of each node on the way from the root).
struct TreeComparisonWork {
    std::size_t textBytes = 0;
    std::size_t pathSteps = 0;
};

namespace treecomparison {

// Subtrees up to about this many bytes of XML text have their texts compared at each node.
inline constexpr std::size_t smallSubtree = 1024;
// Paths that take up to this many steps to build are compared.
inline constexpr std::size_t shortPath = 1024;

// A name that is none of the names `taken` accepts (the probe for a name or attribute a node lacks).
template <class Taken>
std::string absentName(std::string probe, const Taken& taken) {
    while (taken(probe)) probe += "-not";
    return probe;
}

struct Walk {
    std::vector<std::string>& differences;
    TreeComparisonWork& work;
    std::vector<std::size_t> trail{};  // the child indices from the root to the node being compared

    std::string where() const {
        std::string out;
        for (std::size_t i : trail) out += "/" + std::to_string(i);
        return out;
    }
    void differ(const std::string& what) { differences.push_back(where() + ": " + what); }
};

// Compares the two nodes and their subtrees; gives an estimate of the subtree's XML text length.
inline std::size_t compareSubtrees(xml::Node readOnly, xml::Node editable, std::size_t pathSteps,
                                   Walk& walk) {
    if (readOnly.kind() != editable.kind()) {
        walk.differ("kind");
        return 1;
    }
    const std::optional<std::string> name = editable.name();
    if (readOnly.name() != name) {
        walk.differ("name " + name.value_or("<none>"));
        return 1;
    }
    std::size_t weight = 2 + (name ? name->size() : 0);
    if (readOnly.isElement() != editable.isElement() || readOnly.isComment() != editable.isComment())
        walk.differ("kind tests");
    if (name && readOnly.isElementNamed(*name) != editable.isElementNamed(*name)) walk.differ("name test");
    const std::string otherName =
        absentName("no-such-name", [&](const std::string& probe) { return name && *name == probe; });
    if (readOnly.isElementNamed(otherName)) walk.differ("matches another name");

    const auto attributes = editable.attributes();
    if (readOnly.attributes() != attributes) walk.differ("attributes");
    for (const auto& [attributeName, value] : attributes) {
        weight += attributeName.size() + value.size() + 4;
        if (readOnly.attribute(attributeName) != editable.attribute(attributeName))
            walk.differ("attribute " + attributeName);
    }
    const std::string otherAttribute = absentName("no-such-attribute", [&](const std::string& probe) {
        for (const auto& attribute : attributes) {
            if (attribute.first == probe) return true;
        }
        return false;
    });
    if (readOnly.attribute(otherAttribute)) walk.differ("has an attribute it lacks");

    if (readOnly.childCount() != editable.childCount()) {
        walk.differ("child count");
        return weight;
    }
    if (readOnly.childElements().size() != editable.childElements().size()) walk.differ("child elements");
    const std::vector<xml::Node> a = readOnly.children();
    const std::vector<xml::Node> b = editable.children();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].parent() != readOnly) walk.differ("parent of child " + std::to_string(i));
        walk.trail.push_back(i);
        weight += compareSubtrees(a[i], b[i], pathSteps + a.size(), walk);
        walk.trail.pop_back();
    }
    if (!a.empty() && a.front() != readOnly.firstChild()) walk.differ("first child");
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        if (a[i].nextSibling() != a[i + 1]) walk.differ("next sibling of " + std::to_string(i));
    }

    if (walk.trail.empty() || a.empty() || weight <= smallSubtree) {
        const std::string value = editable.stringValue();
        const std::string text = editable.xmlString();
        if (readOnly.stringValue() != value) walk.differ("string value");
        if (readOnly.xmlString() != text) walk.differ("XML text " + readOnly.xmlString().substr(0, 200));
        walk.work.textBytes += 2 * (value.size() + text.size());
        if (a.empty()) weight += text.size();
    }
    if (walk.trail.empty() || pathSteps <= shortPath) {
        const std::optional<std::string> path = editable.xpath();
        if (readOnly.xpath() != path) {
            walk.differ("path " + readOnly.xpath().value_or("<none>") + " vs " + path.value_or("<none>"));
        }
        walk.work.pathSteps += 2 * pathSteps;
    }
    return weight;
}

}  // namespace treecomparison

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

// The differences between the two trees of a document that both parse, each with its location (the
// child indices from the root). `work`, when given, receives how much the comparison read.
inline std::vector<std::string> treeDifferences(std::string_view text, bool keepWhitespace,
                                                TreeComparisonWork* work = nullptr) {
    xml::ParseOptions options;
    options.keepWhitespaceText = keepWhitespace;
    const xml::Document readOnly = xml::Document::parse(text, options);
    options.editable = true;
    const xml::Document editable = xml::Document::parse(text, options);
    std::vector<std::string> differences;
    if (!readOnly.root().isReadOnly() || editable.root().isReadOnly()) differences.push_back("tree kinds");
    if (readOnly.doctypeName() != editable.doctypeName()) differences.push_back("document type");
    TreeComparisonWork done;
    treecomparison::Walk walk{differences, done};
    treecomparison::compareSubtrees(readOnly.root(), editable.root(), 1, walk);
    if (work) *work = done;
    return differences;
}

}  // namespace cutlane::test
