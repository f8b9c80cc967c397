#include "cutlane/xml/XmlNode.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "cutlane/xml/XmlWriter.h"

namespace cutlane::xml {

namespace {

const xmlChar* xc(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* cc(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

void initLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string trimmedMessage(const char* message) {
    std::string text = message ? message : "unknown XML error";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

// ---- The read-only tree ----

namespace detail {

struct ReadAttribute {
    const char* name;  // qualified name, NUL-terminated
    std::uint32_t nameLength;
    std::uint32_t valueLength;
    const char* value;  // what attribute() answers, NUL-terminated
    // Only when the value holds a reference (an "&" survived parsing): libxml2's node list of the
    // value, as its own tree would hold it (the first node is what attribute() answers).
    xmlNodePtr parts;
};

struct ReadNamespace {
    const char* prefix;  // null: the default namespace
    const char* href;
};

struct ReadNode {
    NodeKind kind;
    bool inNamespace;       // element: bound to a namespace URI
    bool defaultNamespace;  // element: bound to the default namespace (no prefix)
    std::uint32_t nameLength;
    const char* name;  // element: qualified name; processing instruction: target; reference: entity name
    const char* text;  // text, CDATA, comment, processing instruction data (NUL-terminated)
    std::uint32_t textLength;
    std::uint32_t attributeCount;
    std::uint32_t namespaceCount;
    ReadNode* parent;
    ReadNode* first;
    ReadNode* last;
    ReadNode* next;
    ReadNode* prev;
    ReadAttribute* attributes;
    ReadNamespace* namespaces;
};

// Owns a parsed document's nodes and texts: bump allocation in large blocks, freed all at once.
// Names are libxml2's interned strings, kept alive by a reference to the parser's dictionary.
class ReadTree {
public:
    explicit ReadTree(std::size_t sizeHint)
        : blockSize_(std::clamp<std::size_t>(sizeHint, 64 * 1024, 32 << 20)) {}
    ReadTree(const ReadTree&) = delete;
    ReadTree& operator=(const ReadTree&) = delete;
    ~ReadTree() {
        for (xmlNodePtr parts : parts_) xmlFreeNodeList(parts);
        if (dict_) xmlDictFree(dict_);
        for (void* block : blocks_) std::free(block);
    }

    void holdDictionary(xmlDictPtr dict) {
        if (dict_ || !dict) return;
        xmlDictReference(dict);
        dict_ = dict;
    }

    void* allocate(std::size_t size) {
        size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        if (size > available_) {
            const std::size_t block = std::max(blockSize_, size);
            void* memory = std::malloc(block);
            if (!memory) throw std::bad_alloc();
            blocks_.push_back(memory);
            cursor_ = static_cast<char*>(memory);
            available_ = block;
        }
        char* out = cursor_;
        cursor_ += size;
        available_ -= size;
        return out;
    }
    template <class T>
    T* make(std::size_t count = 1) {
        return static_cast<T*>(allocate(sizeof(T) * count));
    }
    // A NUL-terminated copy of the text (the two pieces joined).
    const char* copy(std::string_view a, std::string_view b = {}) {
        char* out = static_cast<char*>(allocate(a.size() + b.size() + 1));
        if (!a.empty()) std::memcpy(out, a.data(), a.size());
        if (!b.empty()) std::memcpy(out + a.size(), b.data(), b.size());
        out[a.size() + b.size()] = '\0';
        return out;
    }
    void keepParts(xmlNodePtr parts) { parts_.push_back(parts); }

    ReadNode* root = nullptr;

private:
    std::size_t blockSize_;
    std::vector<void*> blocks_;
    char* cursor_ = nullptr;
    std::size_t available_ = 0;
    xmlDictPtr dict_ = nullptr;
    std::vector<xmlNodePtr> parts_;
};

}  // namespace detail

namespace {

using detail::ReadAttribute;
using detail::ReadNamespace;
using detail::ReadNode;
using detail::ReadTree;

// State of one parse, reached from libxml2's callbacks through the parser context's _private.
struct ParseState {
    const ParseOptions* options = nullptr;
    int depth = 0;
    bool refused = false;
    std::string refusal;
    int line = 0;
    int column = 0;
    startElementNsSAX2Func startElement = nullptr;
    endElementNsSAX2Func endElement = nullptr;
    commentSAXFunc comment = nullptr;
    processingInstructionSAXFunc processingInstruction = nullptr;
    cdataBlockSAXFunc cdataBlock = nullptr;
    // The read-only tree being built: the open element, and the text or CDATA run that is still
    // growing (it becomes a node when the next event that is not character data arrives).
    ReadTree* tree = nullptr;
    ReadNode* open = nullptr;
    std::string pending;
    NodeKind pendingKind = NodeKind::other;  // text, cdata, or other for none
    bool outOfMemory = false;
};

// Runs a tree-building step; memory running out stops the parser (an exception must not cross
// libxml2's C frames) and is thrown again once the parse has returned.
template <class F>
void guarded(xmlParserCtxtPtr ctxt, ParseState& state, F&& step) {
    try {
        step();
    } catch (...) {
        state.outOfMemory = true;
        state.refused = true;
        xmlStopParser(ctxt);
    }
}

bool isWhitespaceOnly(const xmlChar* content) {
    if (!content) return true;
    for (const xmlChar* p = content; *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
    }
    return true;
}

// Text made only of white space is dropped as soon as it is complete: when the next tag, comment,
// processing instruction or CDATA section begins, the current element's last text node can no longer
// grow. Freed at once, its memory is reused by the next node, instead of a walk over the whole tree
// freeing scattered nodes afterwards.
void dropFinishedWhitespaceText(xmlParserCtxtPtr ctxt, const ParseState& state) {
    if (state.options->keepWhitespaceText) return;
    xmlNodePtr parent = ctxt->node;
    if (!parent || parent->type != XML_ELEMENT_NODE) return;
    xmlNodePtr last = parent->last;
    if (last && last->type == XML_TEXT_NODE && isWhitespaceOnly(last->content)) {
        xmlUnlinkNode(last);
        xmlFreeNode(last);
        // libxml2 remembers the length of the text node it made last, to grow it in place; a CDATA
        // section that joins the previous one would be written at that (stale) offset.
        ctxt->nodelen = 0;
        ctxt->nodemem = 0;
    }
}

void refuse(xmlParserCtxtPtr ctxt, ParseState& state, std::string message) {
    if (state.refused) return;
    state.refused = true;
    state.refusal = std::move(message);
    state.line = xmlSAX2GetLineNumber(ctxt);
    state.column = xmlSAX2GetColumnNumber(ctxt);
    xmlStopParser(ctxt);
}

void onStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                    const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    if (state.refused) return;
    dropFinishedWhitespaceText(ctxt, state);
    if (++state.depth > state.options->maxDepth) {
        refuse(ctxt, state,
               "element \"" + std::string(cc(localname)) + "\" is nested deeper than the limit of " +
                   std::to_string(state.options->maxDepth) + " levels");
        return;
    }
    state.startElement(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                       attributes);
}

void onEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    if (state.refused) return;
    dropFinishedWhitespaceText(ctxt, state);
    --state.depth;
    state.endElement(ctx, localname, prefix, uri);
}

void onComment(void* ctx, const xmlChar* value) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    dropFinishedWhitespaceText(ctxt, state);
    state.comment(ctx, value);
}

void onProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    dropFinishedWhitespaceText(ctxt, state);
    state.processingInstruction(ctx, target, data);
}

void onCDataBlock(void* ctx, const xmlChar* value, int length) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    dropFinishedWhitespaceText(ctxt, state);
    state.cdataBlock(ctx, value, length);
}

// ---- Building the read-only tree from the parser's events ----
//
// The tree is exactly the one libxml2's own callbacks would build (and Document::parse would keep):
// adjacent character data is one text node, adjacent CDATA sections one CDATA node, text made only of
// white space is dropped when the next tag, comment, processing instruction or CDATA section begins,
// defaulted attributes are left out, namespaces are resolved by the parser itself.

ReadNode* newNode(ReadTree& tree, NodeKind kind) {
    ReadNode* node = tree.make<ReadNode>();
    *node = ReadNode{};
    node->kind = kind;
    return node;
}

void appendNode(ParseState& state, ReadNode* node) {
    ReadNode* parent = state.open;
    node->parent = parent;
    node->prev = parent->last;
    if (parent->last)
        parent->last->next = node;
    else
        parent->first = node;
    parent->last = node;
}

bool isWhitespaceOnly(std::string_view text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

// Ends the growing text or CDATA run; text made only of white space is dropped when `dropWhitespace`.
void finishPending(ParseState& state, bool dropWhitespace) {
    const NodeKind kind = state.pendingKind;
    if (kind == NodeKind::other) return;
    state.pendingKind = NodeKind::other;
    if (kind == NodeKind::text && dropWhitespace && !state.options->keepWhitespaceText &&
        isWhitespaceOnly(state.pending)) {
        state.pending.clear();
        return;
    }
    ReadNode* node = newNode(*state.tree, kind);
    node->text = state.tree->copy(state.pending);
    node->textLength = static_cast<std::uint32_t>(state.pending.size());
    appendNode(state, node);
    state.pending.clear();
}

void addCharacters(ParseState& state, NodeKind kind, const xmlChar* value, int length) {
    if (!state.open || state.refused) return;
    if (state.pendingKind != kind) {
        finishPending(state, kind == NodeKind::cdata);
        // A CDATA section right after another one (only white space between) joins it.
        if (kind == NodeKind::cdata && state.open->last && state.open->last->kind == NodeKind::cdata) {
            ReadNode* last = state.open->last;
            state.pending.assign(last->text, last->textLength);
            state.open->last = last->prev;
            if (last->prev)
                last->prev->next = nullptr;
            else
                state.open->first = nullptr;
        }
        state.pendingKind = kind;
    }
    if (length > 0) state.pending.append(cc(value), static_cast<std::size_t>(length));
}

void readCharacters(void* ctx, const xmlChar* value, int length) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    guarded(ctxt, state, [&] { addCharacters(state, NodeKind::text, value, length); });
}

void readCDataBlock(void* ctx, const xmlChar* value, int length) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    guarded(ctxt, state, [&] { addCharacters(state, NodeKind::cdata, value, length); });
}

void buildElement(xmlParserCtxtPtr ctxt, ParseState& state, const xmlChar* localname, const xmlChar* prefix,
                  const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces, int nbAttributes,
                  int nbDefaulted, const xmlChar** attributes) {
    ReadTree& tree = *state.tree;
    finishPending(state, true);
    if (++state.depth > state.options->maxDepth) {
        refuse(ctxt, state,
               "element \"" + std::string(cc(localname)) + "\" is nested deeper than the limit of " +
                   std::to_string(state.options->maxDepth) + " levels");
        return;
    }
    tree.holdDictionary(ctxt->dict);
    ReadNode* node = newNode(tree, NodeKind::element);
    const xmlChar* name = localname;
    if (prefix) {
        name = xmlDictQLookup(ctxt->dict, prefix, localname);
        if (!name) throw std::bad_alloc();
    }
    node->name = cc(name);
    node->nameLength = static_cast<std::uint32_t>(std::strlen(node->name));
    node->inNamespace = uri != nullptr;
    node->defaultNamespace = uri != nullptr && prefix == nullptr;
    if (nbNamespaces > 0) {
        node->namespaces = tree.make<ReadNamespace>(static_cast<std::size_t>(nbNamespaces));
        for (int i = 0; i < nbNamespaces; ++i) {
            node->namespaces[i] = {cc(namespaces[2 * i]), cc(namespaces[2 * i + 1])};
        }
        node->namespaceCount = static_cast<std::uint32_t>(nbNamespaces);
    }
    // Attributes defaulted from a declaration in the document type are not part of the element.
    const int count = nbAttributes - nbDefaulted;
    if (count > 0) {
        node->attributes = tree.make<ReadAttribute>(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const xmlChar* const* a = attributes + 5 * i;
            const xmlChar* attributeName = a[0];
            if (a[1]) {
                attributeName = xmlDictQLookup(ctxt->dict, a[1], a[0]);
                if (!attributeName) throw std::bad_alloc();
            }
            const std::string_view value(cc(a[3]), static_cast<std::size_t>(a[4] - a[3]));
            ReadAttribute& out = node->attributes[i];
            out.name = cc(attributeName);
            out.nameLength = static_cast<std::uint32_t>(std::strlen(out.name));
            out.parts = nullptr;
            if (value.find('&') == std::string_view::npos) {
                out.value = tree.copy(value);
                out.valueLength = static_cast<std::uint32_t>(value.size());
            } else {
                // A reference the parser left in the value ("&#38;" for an escaped ampersand, an
                // undeclared entity): resolved as libxml2's tree does.
                xmlNodePtr parts = xmlStringLenGetNodeList(ctxt->myDoc, a[3], static_cast<int>(value.size()));
                if (parts) tree.keepParts(parts);
                out.parts = parts;
                const char* first = parts && parts->content ? cc(parts->content) : "";
                out.value = first;
                out.valueLength = static_cast<std::uint32_t>(std::strlen(first));
            }
        }
        node->attributeCount = static_cast<std::uint32_t>(count);
    }
    if (state.open)
        appendNode(state, node);
    else if (!tree.root)
        tree.root = node;
    state.open = node;
}

void readStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                      int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                      const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    if (state.refused) return;
    guarded(ctxt, state, [&] {
        buildElement(ctxt, state, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                     attributes);
    });
}

void readEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    if (state.refused || !state.open) return;
    guarded(ctxt, state, [&] { finishPending(state, true); });
    --state.depth;
    state.open = state.open->parent;
}

void readComment(void* ctx, const xmlChar* value) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    if (state.refused || !state.open) return;  // outside the root element: not part of the tree
    guarded(ctxt, state, [&] {
        finishPending(state, true);
        ReadNode* node = newNode(*state.tree, NodeKind::comment);
        const std::string_view text = value ? cc(value) : "";
        node->text = state.tree->copy(text);
        node->textLength = static_cast<std::uint32_t>(text.size());
        appendNode(state, node);
    });
}

void readProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    if (state.refused || !state.open) return;
    guarded(ctxt, state, [&] {
        finishPending(state, true);
        ReadNode* node = newNode(*state.tree, NodeKind::processingInstruction);
        const std::string_view name = cc(target);
        node->name = state.tree->copy(name);
        node->nameLength = static_cast<std::uint32_t>(name.size());
        const std::string_view text = data ? cc(data) : "";
        node->text = state.tree->copy(text);
        node->textLength = static_cast<std::uint32_t>(text.size());
        appendNode(state, node);
    });
}

// A reference to an entity that is declared nowhere the parser looked (the document names an external
// document type, which is never loaded): kept as a reference node.
void readReference(void* ctx, const xmlChar* name) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    if (state.refused || !state.open) return;
    guarded(ctxt, state, [&] {
        finishPending(state, false);
        ReadNode* node = newNode(*state.tree, NodeKind::other);
        const std::string_view text = cc(name);
        node->name = state.tree->copy(text);
        node->nameLength = static_cast<std::uint32_t>(text.size());
        appendNode(state, node);
    });
}

// Entities are never declared in FCPXML; refusing every declaration rules out expansion attacks.
void onEntityDecl(void* ctx, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto& state = *static_cast<ParseState*>(ctxt->_private);
    refuse(ctxt, state,
           "the document declares the entity \"" + std::string(cc(name)) + "\"; entities are not supported");
}

void ignoreStructuredError(void*, xmlErrorPtr) {}

void ignoreGenericError(void*, const char*, ...) {}

}  // namespace

ParseError::ParseError(std::string message, int line, int column)
    : std::runtime_error(std::move(message)), line_(line), column_(column) {}

// ---- Node ----

namespace {

[[noreturn]] void throwReadOnly() { throw std::logic_error("a node of a parsed document cannot be changed"); }

std::string_view textOf(const ReadNode* node) { return {node->text, node->textLength}; }
std::string_view nameOf(const ReadNode* node) { return {node->name, node->nameLength}; }

// libxml2's location step of a node: "name", "name[2]", "text()", "comment()[3]"...
std::string pathStep(const ReadNode* node) {
    // Whether a sibling counts for the node's index.
    auto sameStep = [node](const ReadNode* other) {
        if (other->kind != node->kind) {
            // Text and CDATA count as one kind.
            const auto isText = [](const ReadNode* n) {
                return n->kind == NodeKind::text || n->kind == NodeKind::cdata;
            };
            return isText(node) && isText(other);
        }
        switch (node->kind) {
            case NodeKind::element:
                if (node->defaultNamespace) return true;  // "*": every element
                return other->inNamespace == node->inNamespace && nameOf(other) == nameOf(node);
            case NodeKind::processingInstruction:
                return nameOf(other) == nameOf(node);
            default:
                return true;
        }
    };
    std::string name;
    switch (node->kind) {
        case NodeKind::element:
            if (node->defaultNamespace) {
                name = "*";
            } else if (node->inNamespace) {
                // A prefixed name is cut to 98 bytes, as libxml2 does.
                name = std::string(nameOf(node).substr(0, 98));
            } else {
                name = std::string(nameOf(node));
            }
            break;
        case NodeKind::text:
        case NodeKind::cdata:
            name = "text()";
            break;
        case NodeKind::comment:
            name = "comment()";
            break;
        case NodeKind::processingInstruction:
            name = "processing-instruction('" + std::string(nameOf(node)) + "')";
            break;
        case NodeKind::other:
            return {};
    }
    int occurrence = 0;
    for (const ReadNode* p = node->prev; p; p = p->prev) {
        if (sameStep(p)) ++occurrence;
    }
    if (occurrence == 0) {
        for (const ReadNode* n = node->next; n; n = n->next) {
            if (sameStep(n)) {
                occurrence = 1;
                break;
            }
        }
    } else {
        ++occurrence;
    }
    if (occurrence > 0) name += "[" + std::to_string(occurrence) + "]";
    return name;
}

// A libxml2 copy of a read-only subtree (for writing it, or keeping it beyond its document).
xmlNodePtr copyReadNode(const ReadNode* node) {
    auto check = [](xmlNodePtr made) {
        if (!made) throw std::bad_alloc();
        return made;
    };
    switch (node->kind) {
        case NodeKind::text:
            return check(xmlNewTextLen(xc(node->text), static_cast<int>(node->textLength)));
        case NodeKind::cdata:
            return check(xmlNewCDataBlock(nullptr, xc(node->text), static_cast<int>(node->textLength)));
        case NodeKind::comment:
            return check(xmlNewComment(xc(node->text)));
        case NodeKind::processingInstruction:
            return check(xmlNewDocPI(nullptr, xc(node->name), node->textLength ? xc(node->text) : nullptr));
        case NodeKind::other:
            return check(xmlNewReference(nullptr, xc(node->name)));
        case NodeKind::element:
            break;
    }
    OwnedNode element(check(xmlNewNode(nullptr, xc(node->name))));
    xmlNodePtr out = element.view().raw();
    xmlNsPtr lastNs = nullptr;
    for (std::uint32_t i = 0; i < node->namespaceCount; ++i) {
        const ReadNamespace& ns = node->namespaces[i];
        xmlNsPtr made = xmlNewNs(nullptr, xc(ns.href), xc(ns.prefix));
        if (!made) continue;
        if (lastNs)
            lastNs->next = made;
        else
            out->nsDef = made;
        lastNs = made;
    }
    for (std::uint32_t i = 0; i < node->attributeCount; ++i) {
        const ReadAttribute& a = node->attributes[i];
        if (!a.parts) {
            Node(out).addAttribute(std::string_view(a.name, a.nameLength),
                                   std::string_view(a.value, a.valueLength));
            continue;
        }
        xmlAttrPtr attribute = xmlNewProp(out, xc(a.name), nullptr);
        if (!attribute) throw std::bad_alloc();
        xmlNodePtr parts = xmlCopyNodeList(a.parts);
        attribute->children = parts;
        for (xmlNodePtr p = parts; p; p = p->next) {
            p->parent = reinterpret_cast<xmlNodePtr>(attribute);
            attribute->last = p;
        }
    }
    for (const ReadNode* child = node->first; child; child = child->next) {
        xmlNodePtr made = copyReadNode(child);
        made->parent = out;
        made->prev = out->last;
        if (out->last)
            out->last->next = made;
        else
            out->children = made;
        out->last = made;
    }
    return element.release();
}

}  // namespace

NodeKind Node::kind() const {
    if (read_) return read_->kind;
    switch (node_->type) {
        case XML_ELEMENT_NODE:
            return NodeKind::element;
        case XML_TEXT_NODE:
            return NodeKind::text;
        case XML_CDATA_SECTION_NODE:
            return NodeKind::cdata;
        case XML_COMMENT_NODE:
            return NodeKind::comment;
        case XML_PI_NODE:
            return NodeKind::processingInstruction;
        default:
            return NodeKind::other;
    }
}

bool Node::isElement() const {
    if (read_) return read_->kind == NodeKind::element;
    return node_ && node_->type == XML_ELEMENT_NODE;
}
bool Node::isComment() const {
    if (read_) return read_->kind == NodeKind::comment;
    return node_ && node_->type == XML_COMMENT_NODE;
}

std::optional<std::string> Node::name() const {
    if (read_) {
        if (read_->kind == NodeKind::element || read_->kind == NodeKind::processingInstruction)
            return std::string(nameOf(read_));
        return std::nullopt;
    }
    if (!node_) return std::nullopt;
    if (node_->type == XML_ELEMENT_NODE) {
        if (!node_->name) return std::nullopt;
        std::string out;
        if (node_->ns && node_->ns->prefix) {
            out = cc(node_->ns->prefix);
            out += ':';
        }
        out += cc(node_->name);
        return out;
    }
    if (node_->type == XML_PI_NODE && node_->name) return std::string(cc(node_->name));
    return std::nullopt;
}

namespace {

// Whether a NUL-terminated name is exactly `name`; stops at the first differing byte (no strlen).
bool sameName(const char* stored, std::string_view name) {
    for (const char c : name) {
        if (c == '\0' || *stored != c) return false;
        ++stored;
    }
    return *stored == '\0';
}

}  // namespace

bool Node::isElementNamed(std::string_view qualifiedName) const {
    if (read_) return read_->kind == NodeKind::element && nameOf(read_) == qualifiedName;
    if (!node_ || node_->type != XML_ELEMENT_NODE || !node_->name) return false;
    if (node_->ns && node_->ns->prefix) {
        const std::size_t p = std::strlen(cc(node_->ns->prefix));
        const std::size_t l = std::strlen(cc(node_->name));
        return qualifiedName.size() == p + 1 + l && qualifiedName.substr(0, p) == cc(node_->ns->prefix) &&
               qualifiedName[p] == ':' && qualifiedName.substr(p + 1) == cc(node_->name);
    }
    return sameName(cc(node_->name), qualifiedName);
}

std::string Node::stringValue() const {
    if (read_) {
        switch (read_->kind) {
            case NodeKind::text:
            case NodeKind::cdata:
            case NodeKind::comment:
            case NodeKind::processingInstruction:
                return std::string(textOf(read_));
            case NodeKind::other:
                return {};
            case NodeKind::element:
                break;
        }
        // The text and CDATA of every descendant, in document order.
        std::string out;
        const ReadNode* node = read_->first;
        while (node) {
            if (node->kind == NodeKind::text || node->kind == NodeKind::cdata) out += textOf(node);
            if (node->kind == NodeKind::element && node->first) {
                node = node->first;
                continue;
            }
            while (node && !node->next && node != read_) node = node->parent;
            if (!node || node == read_) break;
            node = node->next;
        }
        return out;
    }
    if (!node_) return {};
    if (node_->type == XML_TEXT_NODE || node_->type == XML_CDATA_SECTION_NODE ||
        node_->type == XML_COMMENT_NODE || node_->type == XML_PI_NODE) {
        return node_->content ? std::string(cc(node_->content)) : std::string();
    }
    xmlChar* content = xmlNodeGetContent(node_);
    std::string out = content ? cc(content) : "";
    xmlFree(content);
    return out;
}

Node Node::parent() const {
    if (read_) return read_->parent ? Node(read_->parent) : Node();
    if (!node_ || !node_->parent || node_->parent->type == XML_DOCUMENT_NODE) return Node();
    return Node(node_->parent);
}
Node Node::firstChild() const {
    if (read_) return read_->first ? Node(read_->first) : Node();
    return Node(node_ ? node_->children : nullptr);
}
Node Node::nextSibling() const {
    if (read_) return read_->next ? Node(read_->next) : Node();
    return Node(node_ ? node_->next : nullptr);
}

std::vector<Node> Node::children() const {
    std::vector<Node> out;
    if (read_) {
        if (read_->kind != NodeKind::element || !read_->first) return out;
        std::size_t n = 0;
        for (const ReadNode* c = read_->first; c; c = c->next) ++n;
        out.reserve(n);
        for (const ReadNode* c = read_->first; c; c = c->next) out.emplace_back(c);
        return out;
    }
    if (!node_ || node_->type != XML_ELEMENT_NODE) return out;
    for (xmlNodePtr c = node_->children; c; c = c->next) out.emplace_back(c);
    return out;
}

std::size_t Node::childCount() const {
    std::size_t n = 0;
    if (read_) {
        if (read_->kind == NodeKind::element) {
            for (const ReadNode* c = read_->first; c; c = c->next) ++n;
        }
        return n;
    }
    if (node_ && node_->type == XML_ELEMENT_NODE) {
        for (xmlNodePtr c = node_->children; c; c = c->next) ++n;
    }
    return n;
}

std::vector<Node> Node::childElements() const {
    std::vector<Node> out;
    if (read_) {
        if (read_->kind != NodeKind::element) return out;
        for (const ReadNode* c = read_->first; c; c = c->next) {
            if (c->kind == NodeKind::element) out.emplace_back(c);
        }
        return out;
    }
    if (!node_ || node_->type != XML_ELEMENT_NODE) return out;
    for (xmlNodePtr c = node_->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.emplace_back(c);
    }
    return out;
}

std::optional<std::string> Node::xpath() const {
    if (read_) {
        // Every node of a read-only tree lies in its document; a reference has no path.
        if (read_->kind == NodeKind::other) return std::nullopt;
        std::vector<std::string> steps;
        for (const ReadNode* n = read_; n; n = n->parent) steps.push_back(pathStep(n));
        std::string out;
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            out += '/';
            out += *step;
        }
        return out;
    }
    if (!node_ || !node_->doc) return std::nullopt;
    // Only nodes that hang below the document node have a location path.
    xmlNodePtr top = node_;
    while (top->parent) top = top->parent;
    if (top->type != XML_DOCUMENT_NODE) return std::nullopt;
    xmlChar* path = xmlGetNodePath(node_);
    if (!path) return std::nullopt;
    std::string out = cc(path);
    xmlFree(path);
    return out;
}

std::string Node::xmlString() const { return toXMLString(*this); }

std::optional<std::string_view> Node::attribute(std::string_view qualifiedName) const {
    if (read_) {
        if (read_->kind != NodeKind::element) return std::nullopt;
        for (std::uint32_t i = 0; i < read_->attributeCount; ++i) {
            const ReadAttribute& a = read_->attributes[i];
            if (a.nameLength == qualifiedName.size() &&
                std::memcmp(a.name, qualifiedName.data(), qualifiedName.size()) == 0)
                return std::string_view(a.value, a.valueLength);
        }
        return std::nullopt;
    }
    if (!node_ || node_->type != XML_ELEMENT_NODE) return std::nullopt;
    for (xmlAttrPtr a = node_->properties; a; a = a->next) {
        const char* local = cc(a->name);
        bool same;
        if (a->ns && a->ns->prefix) {
            const std::string_view prefix = cc(a->ns->prefix);
            same = qualifiedName.size() == prefix.size() + 1 + std::strlen(local) &&
                   qualifiedName.substr(0, prefix.size()) == prefix && qualifiedName[prefix.size()] == ':' &&
                   qualifiedName.substr(prefix.size() + 1) == local;
        } else {
            same = sameName(local, qualifiedName);
        }
        if (!same) continue;
        if (!a->children) return std::string_view();
        if (a->children->content) return std::string_view(cc(a->children->content));
        return std::string_view();
    }
    return std::nullopt;
}

void Node::addAttribute(std::string_view name, std::string_view value) const {
    if (read_) throwReadOnly();
    const std::string n(name);
    xmlAttrPtr attr = xmlNewProp(node_, xc(n.c_str()), nullptr);
    if (!attr) throw std::bad_alloc();
    // The value is stored as it is (no entity parsing; the serializer escapes it). Short values live
    // inside the text node itself, as libxml2's compact parse mode keeps them: one allocation fewer.
    xmlNodePtr text = xmlNewText(nullptr);
    if (!text) throw std::bad_alloc();
    constexpr std::size_t inlineCapacity = 2 * sizeof(void*);
    if (value.size() < inlineCapacity) {
        char* inlineText = reinterpret_cast<char*>(&text->properties);
        std::memcpy(inlineText, value.data(), value.size());
        inlineText[value.size()] = '\0';
        text->content = reinterpret_cast<xmlChar*>(inlineText);
    } else {
        text->content =
            xmlStrndup(reinterpret_cast<const xmlChar*>(value.data()), static_cast<int>(value.size()));
    }
    text->parent = reinterpret_cast<xmlNodePtr>(attr);
    text->doc = node_->doc;
    attr->children = text;
    attr->last = text;
}

std::vector<std::pair<std::string, std::string>> Node::attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (read_) {
        if (read_->kind != NodeKind::element) return out;
        for (std::uint32_t i = 0; i < read_->attributeCount; ++i) {
            const ReadAttribute& a = read_->attributes[i];
            std::string value;
            if (a.parts) {
                for (xmlNodePtr t = a.parts; t; t = t->next) {
                    if (t->content) value += cc(t->content);
                }
            } else {
                value.assign(a.value, a.valueLength);
            }
            out.emplace_back(std::string(a.name, a.nameLength), std::move(value));
        }
        return out;
    }
    if (!node_ || node_->type != XML_ELEMENT_NODE) return out;
    for (xmlAttrPtr a = node_->properties; a; a = a->next) {
        std::string name;
        if (a->ns && a->ns->prefix) {
            name = cc(a->ns->prefix);
            name += ':';
        }
        name += cc(a->name);
        std::string value;
        for (xmlNodePtr t = a->children; t; t = t->next) {
            if (t->content) value += cc(t->content);
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

void Node::appendChild(OwnedNode child) const {
    if (read_) throwReadOnly();
    if (!child) return;
    xmlNodePtr c = child.release();
    // xmlAddChild merges adjacent text nodes and then frees the one it was given.
    xmlAddChild(node_, c);
}

// ---- OwnedNode ----

void OwnedNode::Free::operator()(_xmlNode* node) const { xmlFreeNode(node); }

OwnedNode OwnedNode::element(std::string_view name) {
    const std::string n(name);
    return OwnedNode(xmlNewNode(nullptr, xc(n.c_str())));
}

OwnedNode OwnedNode::text(std::string_view value) {
    return OwnedNode(
        xmlNewTextLen(reinterpret_cast<const xmlChar*>(value.data()), static_cast<int>(value.size())));
}

OwnedNode OwnedNode::comment(std::string_view value) {
    const std::string v(value);
    return OwnedNode(xmlNewComment(xc(v.c_str())));
}

OwnedNode OwnedNode::copyOf(Node node) {
    if (!node) return OwnedNode();
    if (node.read_) return OwnedNode(copyReadNode(node.read_));
    // Copied without a target document: names are copied out of the source's dictionary.
    return OwnedNode(xmlDocCopyNode(node.raw(), nullptr, 1));
}

// ---- Document ----

void Document::Free::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

Document::Document() {
    initLibxml();
    doc_.reset(xmlNewDoc(xc("1.0")));
}

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Document Document::parse(std::string_view text, const ParseOptions& options) {
    initLibxml();
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) throw ParseError("document too large", 0, 0);
    // Some failures (an encoding the bytes do not fit) are also reported through libxml2's generic
    // error function, which prints to the process's standard error: silenced for this thread while
    // parsing; the caller gets them as the ParseError.
    struct GenericErrorGuard {
        xmlGenericErrorFunc previous = xmlGenericError;
        void* previousContext = xmlGenericErrorContext;
        GenericErrorGuard() { xmlSetGenericErrorFunc(nullptr, &ignoreGenericError); }
        ~GenericErrorGuard() { xmlSetGenericErrorFunc(previousContext, previous); }
    } silenced;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) throw ParseError("out of memory", 0, 0);
    struct CtxtGuard {
        xmlParserCtxtPtr c;
        ~CtxtGuard() { xmlFreeParserCtxt(c); }
    } guard{ctxt};

    ParseState state;
    state.options = &options;
    ctxt->_private = &state;
    std::unique_ptr<ReadTree> tree;
    if (options.editable) {
        // libxml2 builds its own tree; white space is dropped on the way.
        state.startElement = ctxt->sax->startElementNs;
        state.endElement = ctxt->sax->endElementNs;
        ctxt->sax->startElementNs = onStartElement;
        ctxt->sax->endElementNs = onEndElement;
        state.comment = ctxt->sax->comment;
        state.processingInstruction = ctxt->sax->processingInstruction;
        state.cdataBlock = ctxt->sax->cdataBlock;
        ctxt->sax->comment = onComment;
        ctxt->sax->processingInstruction = onProcessingInstruction;
        ctxt->sax->cdataBlock = onCDataBlock;
    } else {
        // The parser's events build the read-only tree; libxml2's document keeps the rest (the
        // document type declaration). Nodes and texts take about as much room as the text itself.
        tree = std::make_unique<ReadTree>(text.size() + text.size() / 2);
        state.tree = tree.get();
        ctxt->sax->startElementNs = readStartElement;
        ctxt->sax->endElementNs = readEndElement;
        ctxt->sax->characters = readCharacters;
        ctxt->sax->ignorableWhitespace = readCharacters;
        ctxt->sax->cdataBlock = readCDataBlock;
        ctxt->sax->comment = readComment;
        ctxt->sax->processingInstruction = readProcessingInstruction;
        ctxt->sax->reference = readReference;
    }
    ctxt->sax->entityDecl = onEntityDecl;
    ctxt->sax->serror = ignoreStructuredError;
    ctxt->sax->warning = nullptr;
    ctxt->sax->error = nullptr;
    ctxt->sax->fatalError = nullptr;

    const int flags = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_COMPACT;
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, flags);
    Document out;
    out.doc_.reset(doc);
    if (state.outOfMemory) throw std::bad_alloc();
    if (state.refused) throw ParseError(state.refusal, state.line, state.column);
    if (!doc || !ctxt->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(ctxt);
        if (error && error->code != XML_ERR_OK) {
            throw ParseError(trimmedMessage(error->message), error->line, error->int2);
        }
        throw ParseError("the document is not well-formed", 0, 0);
    }
    if (tree) {
        if (!tree->root) throw ParseError("the document has no root element", 0, 0);
        out.tree_ = std::move(tree);
        return out;
    }
    if (!xmlDocGetRootElement(doc)) throw ParseError("the document has no root element", 0, 0);
    return out;
}

Node Document::root() const {
    if (tree_) return Node(tree_->root);
    return Node(doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr);
}

void Document::setRoot(OwnedNode element) {
    if (!element) return;
    tree_.reset();
    xmlNodePtr old = xmlDocSetRootElement(doc_.get(), element.release());
    if (old) xmlFreeNode(old);
}

std::optional<std::string> Document::doctypeName() const {
    if (!doc_ || !doc_->intSubset || !doc_->intSubset->name) return std::nullopt;
    return std::string(cc(doc_->intSubset->name));
}

void Document::setDoctype(std::string_view name) {
    const std::string n(name);
    if (doc_->intSubset) {
        xmlNodePtr old = reinterpret_cast<xmlNodePtr>(doc_->intSubset);
        xmlUnlinkNode(old);
        xmlFreeDtd(doc_->intSubset);
        doc_->intSubset = nullptr;
    }
    xmlCreateIntSubset(doc_.get(), xc(n.c_str()), nullptr, nullptr);
}

std::vector<OwnedNode> parseContent(std::string_view content) {
    std::vector<OwnedNode> out;
    if (content.empty()) return out;
    std::string wrapped;
    wrapped.reserve(content.size() + 7);
    wrapped += "<x>";
    wrapped += content;
    wrapped += "</x>";
    ParseOptions options;
    options.keepWhitespaceText = true;  // content keeps its text exactly
    options.editable = true;            // the nodes are copied out as they are
    Document doc = Document::parse(wrapped, options);
    for (Node child = doc.root().firstChild(); child; child = child.nextSibling()) {
        out.push_back(OwnedNode::copyOf(child));
    }
    return out;
}

}  // namespace cutlane::xml
