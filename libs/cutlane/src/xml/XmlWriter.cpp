#include "cutlane/xml/XmlWriter.h"

#include <libxml/tree.h>

#include <cstring>
#include <vector>

namespace cutlane::xml {

namespace {

const char* cc(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Control characters other than tab, line feed and carriage return cannot stand in an XML 1.0
// document, not even as character references: writing one makes a file that no reader (ours, the
// editor's) accepts. They are invisible in names and texts anyway, so they are left out.
bool isControlCharacter(char c) { return static_cast<unsigned char>(c) < 0x20; }

void escapeText(std::string& out, const xmlChar* text) {
    if (!text) return;
    const char* p = cc(text);
    const char* run = p;
    for (; *p; ++p) {
        const char* rep = nullptr;
        switch (*p) {
            case '&':
                rep = "&amp;";
                break;
            case '<':
                rep = "&lt;";
                break;
            case '>':
                rep = "&gt;";
                break;
            case '\r':
                rep = "&#13;";
                break;
            case '\t':
            case '\n':
                continue;
            default:
                if (!isControlCharacter(*p)) continue;
                rep = "";
                break;
        }
        out.append(run, p);
        out += rep;
        run = p + 1;
    }
    out.append(run, p);
}

void escapeAttribute(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        const char* rep = nullptr;
        switch (*p) {
            case '&':
                rep = "&amp;";
                break;
            case '<':
                rep = "&lt;";
                break;
            case '>':
                rep = "&gt;";
                break;
            case '"':
                rep = "&quot;";
                break;
            case '\t':
                rep = "&#9;";
                break;
            case '\n':
                rep = "&#10;";
                break;
            case '\r':
                rep = "&#13;";
                break;
            default:
                if (!isControlCharacter(*p)) continue;
                rep = "";
                break;
        }
        out.append(run, p);
        out += rep;
        run = p + 1;
    }
    out.append(run, p);
}

// A comment may not hold "--" nor end with "-": a blank goes between such hyphens (a comment read from
// a document never has them, so only texts set in the model change). Control characters are left out
// as in text.
void appendCommentText(std::string& out, const xmlChar* text) {
    if (!text) return;
    char previous = 0;
    for (const char* p = cc(text); *p; ++p) {
        if (isControlCharacter(*p) && *p != '\t' && *p != '\n' && *p != '\r') continue;
        if (*p == '-' && previous == '-') out += ' ';
        out += *p;
        previous = *p;
    }
    if (previous == '-') out += ' ';
}

void appendQName(std::string& out, xmlNodePtr node) {
    if (node->ns && node->ns->prefix) {
        out += cc(node->ns->prefix);
        out += ':';
    }
    out += cc(node->name);
}

void appendStartTag(std::string& out, xmlNodePtr node) {
    out += '<';
    appendQName(out, node);
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
        out += " xmlns";
        if (ns->prefix) {
            out += ':';
            out += cc(ns->prefix);
        }
        out += "=\"";
        escapeAttribute(out, ns->href ? cc(ns->href) : "");
        out += '"';
    }
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        out += ' ';
        if (a->ns && a->ns->prefix) {
            out += cc(a->ns->prefix);
            out += ':';
        }
        out += cc(a->name);
        out += "=\"";
        for (xmlNodePtr t = a->children; t; t = t->next) {
            if (t->type == XML_ENTITY_REF_NODE) {
                out += '&';
                out += cc(t->name);
                out += ';';
            } else if (t->content) {
                escapeAttribute(out, cc(t->content));
            }
        }
        out += '"';
    }
}

// Whether an element's content may be indented: only elements, comments and processing instructions.
bool hasElementOnlyContent(xmlNodePtr node) {
    if (!node->children) return false;
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE && c->type != XML_COMMENT_NODE && c->type != XML_PI_NODE)
            return false;
    }
    return true;
}

void appendLeaf(std::string& out, xmlNodePtr node) {
    switch (node->type) {
        case XML_TEXT_NODE:
            escapeText(out, node->content);
            break;
        case XML_CDATA_SECTION_NODE:
            out += "<![CDATA[";
            if (node->content) out += cc(node->content);
            out += "]]>";
            break;
        case XML_COMMENT_NODE:
            out += "<!--";
            appendCommentText(out, node->content);
            out += "-->";
            break;
        case XML_PI_NODE:
            out += "<?";
            out += cc(node->name);
            if (node->content && *node->content) {
                out += ' ';
                out += cc(node->content);
            }
            out += "?>";
            break;
        case XML_ENTITY_REF_NODE:
            out += '&';
            out += cc(node->name);
            out += ';';
            break;
        default:
            break;
    }
}

// Iterative walk: documents can nest deeper than a comfortable recursion.
void appendNode(std::string& out, xmlNodePtr top, const WriteOptions& options, int baseLevel) {
    struct Frame {
        xmlNodePtr element;
        bool indentChildren;
        int level;
    };
    std::vector<Frame> stack;
    xmlNodePtr node = top;
    int level = baseLevel;
    bool indentHere = false;  // whether the current node starts on a line of its own
    while (node) {
        if (indentHere) {
            out += '\n';
            out.append(static_cast<std::size_t>(level * options.indent), ' ');
        }
        bool descended = false;
        if (node->type == XML_ELEMENT_NODE) {
            appendStartTag(out, node);
            if (!node->children) {
                out += "/>";
            } else {
                out += '>';
                const bool indent = options.pretty && hasElementOnlyContent(node);
                stack.push_back({node, indent, level});
                node = node->children;
                level += 1;
                indentHere = indent;
                descended = true;
            }
        } else {
            appendLeaf(out, node);
        }
        if (descended) continue;
        // Move on: next sibling, or close finished elements.
        while (true) {
            if (node == top) return;
            if (node->next) {
                node = node->next;
                indentHere = !stack.empty() && stack.back().indentChildren;
                break;
            }
            if (stack.empty()) return;
            const Frame frame = stack.back();
            stack.pop_back();
            if (frame.indentChildren) {
                out += '\n';
                out.append(static_cast<std::size_t>(frame.level * options.indent), ' ');
            }
            out += "</";
            appendQName(out, frame.element);
            out += '>';
            node = frame.element;
            level = frame.level;
        }
    }
}

std::size_t length(const xmlChar* s) { return s ? std::strlen(reinterpret_cast<const char*>(s)) : 0; }

// The output's size without escapes and indentation: one allocation instead of repeated growth (large
// fresh buffers are what costs most when writing big documents).
std::size_t estimateSize(xmlNodePtr top) {
    std::size_t size = 0;
    std::vector<xmlNodePtr> stack{top};
    while (!stack.empty()) {
        xmlNodePtr node = stack.back();
        stack.pop_back();
        if (node->type == XML_ELEMENT_NODE) {
            size += 2 * length(node->name) + 5;
            for (xmlAttrPtr a = node->properties; a; a = a->next) {
                size += length(a->name) + 4;
                if (a->children) size += length(a->children->content);
            }
            for (xmlNodePtr c = node->children; c; c = c->next) stack.push_back(c);
        } else {
            size += length(node->content) + length(node->name) + 12;
        }
    }
    return size;
}

}  // namespace

void appendXMLString(std::string& out, Node node, const WriteOptions& options) {
    if (!node) return;
    if (node.isReadOnly()) {
        // A node of a parsed document is written through a copy (error messages, comparisons).
        const OwnedNode copy = OwnedNode::copyOf(node);
        appendXMLString(out, copy.view(), options);
        return;
    }
    const std::size_t estimate = estimateSize(node.raw());
    if (estimate > 4096) out.reserve(out.size() + estimate + estimate / 16);
    appendNode(out, node.raw(), options, 0);
}

std::string toXMLString(Node node, const WriteOptions& options) {
    std::string out;
    appendXMLString(out, node, options);
    return out;
}

void appendEscapedAttribute(std::string& out, std::string_view value) { escapeAttribute(out, value); }

void TreeSink::startElement(std::string_view name) {
    OwnedNode element = OwnedNode::element(name);
    const Node view = element.view();
    if (open_.empty()) {
        root_ = std::move(element);
    } else {
        open_.back().appendChild(std::move(element));
    }
    open_.push_back(view);
}

void TreeSink::attribute(std::string_view name, std::string_view value) {
    open_.back().addAttribute(name, value);
}

void TreeSink::endElement() { open_.pop_back(); }

void TreeSink::node(OwnedNode node) {
    if (open_.empty()) {
        root_ = std::move(node);
    } else {
        open_.back().appendChild(std::move(node));
    }
}

void StringSink::beginContent() {
    if (!open_.empty() && !open_.back().hasContent) {
        out_ += '>';
        open_.back().hasContent = true;
    }
}

void StringSink::startElement(std::string_view name) {
    beginContent();
    out_ += '<';
    out_ += name;
    open_.push_back({std::string(name), out_.size(), false});
}

void StringSink::attribute(std::string_view name, std::string_view value) {
    Open& element = open_.back();
    if (!element.hasContent) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        escapeAttribute(out_, value);
        out_ += '"';
        element.tagEnd = out_.size();
        return;
    }
    // The element already has content: the attribute goes into its start tag.
    std::string text = " ";
    text += name;
    text += "=\"";
    escapeAttribute(text, value);
    text += '"';
    out_.insert(element.tagEnd, text);
    element.tagEnd += text.size();
}

void StringSink::endElement() {
    const Open& element = open_.back();
    if (!element.hasContent) {
        out_ += "/>";
    } else {
        out_ += "</";
        out_ += element.name;
        out_ += '>';
    }
    open_.pop_back();
}

void StringSink::node(OwnedNode node) {
    if (!node) return;
    beginContent();
    appendNode(out_, node.view().raw(), WriteOptions{}, 0);
}

std::string toXMLString(const Document& document, const WriteOptions& options) {
    // Indenting puts white space into elements that the DTD declares with element content, which a
    // document declared standalone may not hold (xmllint --dtdvalid refuses it): an indented document
    // leaves the standalone declaration out, as Final Cut Pro's own files do.
    std::string out = options.pretty ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    if (auto name = document.doctypeName()) {
        out += "<!DOCTYPE ";
        out += *name;
        out += ">\n";
    }
    appendXMLString(out, document.root(), options);
    out += '\n';
    return out;
}

}  // namespace cutlane::xml
