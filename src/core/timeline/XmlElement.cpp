#include "core/timeline/XmlElement.h"

#include <algorithm>
#include <cstdint>

namespace vistrel {

XmlElement& XmlElement::setAttribute(std::string_view name, std::string value) {
    for (Attribute& attribute : attributes_) {
        if (attribute.name == name) {
            attribute.value = std::move(value);
            return *this;
        }
    }
    attributes_.push_back({std::string(name), std::move(value)});
    return *this;
}

void XmlElement::removeAttribute(std::string_view name) {
    std::erase_if(attributes_, [&](const Attribute& attribute) { return attribute.name == name; });
}

std::optional<std::string> XmlElement::attribute(std::string_view name) const {
    for (const Attribute& attribute : attributes_) {
        if (attribute.name == name) return attribute.value;
    }
    return std::nullopt;
}

XmlElement& XmlElement::appendChild(XmlElement child) {
    children_.emplace_back(std::move(child));
    return std::get<XmlElement>(children_.back());
}

void XmlElement::appendText(std::string text) { children_.emplace_back(std::move(text)); }

std::vector<const XmlElement*> XmlElement::childElements() const {
    std::vector<const XmlElement*> result;
    for (const Node& node : children_) {
        if (const auto* element = std::get_if<XmlElement>(&node)) result.push_back(element);
    }
    return result;
}

const XmlElement* XmlElement::firstChild(std::string_view name) const {
    for (const Node& node : children_) {
        const auto* element = std::get_if<XmlElement>(&node);
        if (element != nullptr && element->name() == name) return element;
    }
    return nullptr;
}

XmlElement* XmlElement::firstChild(std::string_view name) {
    return const_cast<XmlElement*>(std::as_const(*this).firstChild(name));
}

namespace {

// Decodes one UTF-8 sequence at `i`; returns the code point and its length, or a length of 0
// when the bytes there are not well-formed UTF-8 (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return {0, 0};
    }
    if (i + length > text.size()) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, length};
}

bool allowedInXml(char32_t cp) {
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

enum class Context { text, attribute };

void appendEscaped(std::string& out, std::string_view raw, Context context) {
    const std::string safe = xmlSafeText(raw);
    for (char c : safe) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (context == Context::attribute) {
                    out += "&quot;";
                } else {
                    out += c;
                }
                break;
            // In attributes these would be normalised to spaces by every reader; in text a
            // carriage return would be turned into a line feed.
            case '\t':
                out += context == Context::attribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += context == Context::attribute ? "&#10;" : "\n";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
}

void writeElement(std::string& out, const XmlElement& element, int depth, const XmlWriteOptions& options) {
    const auto indent = [&](int level) {
        if (options.prettyPrint) out.append(static_cast<std::size_t>(level) * 4, ' ');
    };
    indent(depth);
    out += '<';
    out += xmlSafeText(element.name());
    for (const XmlElement::Attribute& attribute : element.attributes()) {
        out += ' ';
        out += xmlSafeText(attribute.name);
        out += "=\"";
        appendEscaped(out, attribute.value, Context::attribute);
        out += '"';
    }
    const auto& children = element.children();
    if (children.empty()) {
        out += options.compactEmptyElements ? "/>" : "></" + xmlSafeText(element.name()) + ">";
        if (options.prettyPrint) out += '\n';
        return;
    }
    out += '>';
    const bool textOnly = std::all_of(children.begin(), children.end(), [](const XmlElement::Node& node) {
        return std::holds_alternative<std::string>(node);
    });
    if (textOnly) {
        for (const auto& node : children) appendEscaped(out, std::get<std::string>(node), Context::text);
    } else {
        if (options.prettyPrint) out += '\n';
        for (const auto& node : children) {
            if (const auto* child = std::get_if<XmlElement>(&node)) {
                writeElement(out, *child, depth + 1, options);
            } else {
                indent(depth + 1);
                appendEscaped(out, std::get<std::string>(node), Context::text);
                if (options.prettyPrint) out += '\n';
            }
        }
        indent(depth);
    }
    out += "</";
    out += xmlSafeText(element.name());
    out += '>';
    if (options.prettyPrint) out += '\n';
}

}  // namespace

std::string xmlSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto [cp, length] = decodeUtf8(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        if (allowedInXml(cp)) out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string serializeXml(const XmlElement& root, const XmlWriteOptions& options) {
    std::string out;
    if (options.xmlDeclaration) {
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (options.prettyPrint) out += '\n';
    }
    writeElement(out, root, 0, options);
    return out;
}

}  // namespace vistrel
