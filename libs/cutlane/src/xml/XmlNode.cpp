#include "cutlane/xml/XmlNode.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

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
};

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

NodeKind Node::kind() const {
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

bool Node::isElement() const { return node_ && node_->type == XML_ELEMENT_NODE; }
bool Node::isComment() const { return node_ && node_->type == XML_COMMENT_NODE; }

std::optional<std::string> Node::name() const {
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
    if (!node_ || !node_->parent || node_->parent->type == XML_DOCUMENT_NODE) return Node();
    return Node(node_->parent);
}
Node Node::firstChild() const { return Node(node_ ? node_->children : nullptr); }
Node Node::nextSibling() const { return Node(node_ ? node_->next : nullptr); }

std::vector<Node> Node::children() const {
    std::vector<Node> out;
    if (!node_ || node_->type != XML_ELEMENT_NODE) return out;
    for (xmlNodePtr c = node_->children; c; c = c->next) out.emplace_back(c);
    return out;
}

std::size_t Node::childCount() const {
    std::size_t n = 0;
    if (node_ && node_->type == XML_ELEMENT_NODE) {
        for (xmlNodePtr c = node_->children; c; c = c->next) ++n;
    }
    return n;
}

std::vector<Node> Node::childElements() const {
    std::vector<Node> out;
    if (!node_ || node_->type != XML_ELEMENT_NODE) return out;
    for (xmlNodePtr c = node_->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) out.emplace_back(c);
    }
    return out;
}

std::optional<std::string> Node::xpath() const {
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
    state.startElement = ctxt->sax->startElementNs;
    state.endElement = ctxt->sax->endElementNs;
    ctxt->_private = &state;
    ctxt->sax->startElementNs = onStartElement;
    ctxt->sax->endElementNs = onEndElement;
    state.comment = ctxt->sax->comment;
    state.processingInstruction = ctxt->sax->processingInstruction;
    state.cdataBlock = ctxt->sax->cdataBlock;
    ctxt->sax->comment = onComment;
    ctxt->sax->processingInstruction = onProcessingInstruction;
    ctxt->sax->cdataBlock = onCDataBlock;
    ctxt->sax->entityDecl = onEntityDecl;
    ctxt->sax->serror = ignoreStructuredError;
    ctxt->sax->warning = nullptr;
    ctxt->sax->error = nullptr;
    ctxt->sax->fatalError = nullptr;

    const int flags = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, flags);
    Document out;
    out.doc_.reset(doc);
    if (state.refused) throw ParseError(state.refusal, state.line, state.column);
    if (!doc || !ctxt->wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(ctxt);
        if (error && error->code != XML_ERR_OK) {
            throw ParseError(trimmedMessage(error->message), error->line, error->int2);
        }
        throw ParseError("the document is not well-formed", 0, 0);
    }
    if (!xmlDocGetRootElement(doc)) throw ParseError("the document has no root element", 0, 0);
    return out;
}

Node Document::root() const { return Node(doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr); }

void Document::setRoot(OwnedNode element) {
    if (!element) return;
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
    Document doc = Document::parse(wrapped, options);
    for (Node child = doc.root().firstChild(); child; child = child.nextSibling()) {
        out.push_back(OwnedNode::copyOf(child));
    }
    return out;
}

}  // namespace cutlane::xml
