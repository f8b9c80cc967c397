#pragma once

// The library's XML tree: a thin facade over libxml2's nodes.
//
// `Node` is a non-owning view of one node of a tree (element, text, CDATA, comment, processing
// instruction). `OwnedNode` owns a detached subtree (what a writer returns before its caller attaches
// it). `Document` owns a parsed or built document.
//
// A parsed document is held, unless asked otherwise, in a compact read-only tree of its own (nodes and
// texts in a few large blocks, built straight from the parser's events), which is much cheaper to
// build, walk and free than libxml2's tree; `Node` reads both kinds alike. Built documents and
// detached nodes are libxml2 nodes, which can be changed.
//
// Parsing is strict and safe for untrusted input: well-formedness errors (a bare "&", an undefined
// entity, a duplicate attribute, a stray end tag) fail; no network access and no external DTD is ever
// loaded; a document that declares entities is refused before anything is expanded; element nesting is
// limited (`ParseOptions::maxDepth`). Comments are kept. Text nodes made only of white space are left
// out of the tree, so readers see elements, comments and real text only.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace cutlane::xml {

enum class NodeKind { element, text, cdata, comment, processingInstruction, other };

namespace detail {
struct ReadNode;
class ReadTree;
}  // namespace detail

// The XML parser's error: libxml2's message with the line and column where parsing stopped.
class ParseError : public std::runtime_error {
public:
    ParseError(std::string message, int line, int column);
    int line() const noexcept { return line_; }
    int column() const noexcept { return column_; }

private:
    int line_;
    int column_;
};

class OwnedNode;

class Node {
public:
    Node() = default;
    explicit Node(_xmlNode* node) : node_(node) {}
    explicit Node(const detail::ReadNode* node) : read_(node) {}

    explicit operator bool() const { return node_ != nullptr || read_ != nullptr; }
    // The libxml2 node; null for a node of a read-only tree.
    _xmlNode* raw() const { return node_; }
    // Whether the node belongs to a parsed read-only tree (which cannot be changed).
    bool isReadOnly() const { return read_ != nullptr; }

    NodeKind kind() const;
    bool isElement() const;
    bool isComment() const;

    // The qualified name as written ("prefix:local" when the element has a prefix); a processing
    // instruction's target; nothing for text, CDATA and comments.
    std::optional<std::string> name() const;
    // Whether this is an element whose qualified name equals `qualifiedName` exactly (byte for byte).
    bool isElementNamed(std::string_view qualifiedName) const;

    // Text content: the text of a text, CDATA or comment node or a processing instruction's data; for
    // an element the concatenated text of its descendants.
    std::string stringValue() const;

    Node parent() const;
    Node firstChild() const;
    Node nextSibling() const;
    std::vector<Node> children() const;
    std::size_t childCount() const;
    // Child elements only, in document order.
    std::vector<Node> childElements() const;

    // The node's location path ("/fcpxml/resources/asset[2]") when it lies in a document; nothing for
    // a detached node.
    std::optional<std::string> xpath() const;

    // The node as compact XML text (see XmlWriter.h).
    std::string xmlString() const;

    // Element attributes. The name is compared whole and exactly; an attribute in a namespace is found
    // by its qualified name. The view stays valid while the attribute exists.
    std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
    // Adds an attribute (the element must not already have one of that name) with the text as is.
    // Changing a node of a read-only tree throws std::logic_error.
    void addAttribute(std::string_view name, std::string_view value) const;
    // Attribute names and values in document order.
    std::vector<std::pair<std::string, std::string>> attributes() const;

    // Appends a detached subtree as the last child; the node now belongs to this tree.
    void appendChild(OwnedNode child) const;

    friend bool operator==(const Node& a, const Node& b) { return a.node_ == b.node_ && a.read_ == b.read_; }

private:
    friend class OwnedNode;
    _xmlNode* node_ = nullptr;
    const detail::ReadNode* read_ = nullptr;
};

// Owns a detached node and its subtree. Empty when nothing was made (a value left out of the output).
class OwnedNode {
public:
    OwnedNode() = default;
    explicit OwnedNode(_xmlNode* node) : node_(node) {}
    OwnedNode(OwnedNode&&) noexcept = default;
    OwnedNode& operator=(OwnedNode&&) noexcept = default;

    static OwnedNode element(std::string_view name);
    static OwnedNode text(std::string_view value);
    static OwnedNode comment(std::string_view value);
    // A deep copy of any node (attached or not, of either kind of tree) as a detached subtree.
    static OwnedNode copyOf(Node node);

    explicit operator bool() const { return node_ != nullptr; }
    Node view() const { return Node(node_.get()); }
    Node operator*() const { return view(); }
    // Gives up ownership (the caller attaches the node to a tree).
    _xmlNode* release() { return node_.release(); }

private:
    struct Free {
        void operator()(_xmlNode* node) const;
    };
    std::unique_ptr<_xmlNode, Free> node_;
};

struct ParseOptions {
    // Deepest element nesting accepted; the root element is at depth 1.
    int maxDepth = 200;
    // Keep text nodes made only of white space (off: they are dropped, as every reader expects).
    bool keepWhitespaceText = false;
    // Build libxml2's own tree, whose nodes can be changed (off: the compact read-only tree).
    bool editable = false;
};

class Document {
public:
    Document();  // an empty document (no root)
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    // Parses a whole document. Throws ParseError.
    static Document parse(std::string_view text, const ParseOptions& options = {});

    Node root() const;
    // Makes the element the document's root (replacing any earlier root, also a read-only one).
    void setRoot(OwnedNode element);
    // The name of the document type declaration (<!DOCTYPE name>), when there is one.
    std::optional<std::string> doctypeName() const;
    void setDoctype(std::string_view name);

private:
    struct Free {
        void operator()(_xmlDoc* doc) const;
    };
    std::unique_ptr<_xmlDoc, Free> doc_;
    // The parsed content when it is held read-only (doc_ then keeps the document type declaration).
    std::unique_ptr<detail::ReadTree> tree_;
};

// Parses `content` as the content of an element (text, elements, comments, CDATA, entity and
// character references resolved) and returns copies of the resulting nodes, in order. Throws
// ParseError when it is not well-formed content; the empty text gives no nodes.
std::vector<OwnedNode> parseContent(std::string_view content);

}  // namespace cutlane::xml
