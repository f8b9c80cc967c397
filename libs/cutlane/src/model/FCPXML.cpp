#include "cutlane/model/FCPXML.h"

#include <libxml/parser.h>

#include <array>
#include <cstring>
#include <fstream>

#include "cutlane/FCPXMLError.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/Mapping.h"
#include "cutlane/xml/XmlWriter.h"

namespace cutlane {

const xml::Descriptor<FCPXML>& FCPXML::descriptor() {
    using T = FCPXML;
    static const auto table =
        xml::describe<T>(xml::ignored(&T::version, "version"), xml::child(&T::importOptions, "importOptions"),
                         xml::child(&T::resources, "resources"),
                         xml::children(&T::items, "items", ChildQuantity::unlimited()));
    return table;
}

FCPXML FCPXML::fromDocument(const xml::Document& document) {
    const xml::Node root = document.root();
    if (!root || !root.isElementNamed("fcpxml")) throw FCPXMLError::invalidRoot();
    const std::optional<std::string_view> text = root.attribute("version");
    if (!text) throw FCPXMLError::invalidVersion(std::nullopt);
    const std::optional<FCPXMLVersion> version = version::fromRawValue(*text);
    if (!version) throw FCPXMLError::invalidVersion(std::string(*text));
    FCPXML out;
    out.version = *version;
    xml::apply(root, out, XMLContext{*version});
    return out;
}

FCPXML FCPXML::fromXMLString(std::string_view text) { return fromDocument(xml::Document::parse(text)); }

xml::Document FCPXML::toXMLDocument(std::optional<FCPXMLVersion> target) const {
    const FCPXMLVersion v = target.value_or(version);
    xml::OwnedNode root = xml::OwnedNode::element("fcpxml");
    xml::prepare(root.view(), *this, XMLContext{v});
    root.view().addAttribute("version", version::rawValue(v));
    xml::Document document;
    document.setDoctype("fcpxml");
    document.setRoot(std::move(root));
    return document;
}

// Written straight from the model, without the tree: the same text as serialising toXMLDocument(),
// in a fraction of the time and memory for large documents.
std::string FCPXML::toXMLString(std::optional<FCPXMLVersion> target) const {
    const FCPXMLVersion v = target.value_or(version);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!DOCTYPE fcpxml>\n";
    xml::StringSink sink(out);
    sink.startElement("fcpxml");
    sink.attribute("version", version::rawValue(v));
    xml::detail::writeFields(*this, sink, XMLContext{v});
    sink.endElement();
    out += '\n';
    return out;
}

namespace {

template <class T, class Items>
const T* firstOf(const Items& items) {
    if (!items) return nullptr;
    for (const auto& item : *items) {
        if (const T* value = std::get_if<T>(&item)) return value;
    }
    return nullptr;
}

}  // namespace

const Project* FCPXML::project() const { return firstOf<Project>(items); }

const Library* FCPXML::library() const { return firstOf<Library>(items); }

std::vector<Event> FCPXML::events() const {
    std::vector<Event> out;
    if (!items) return out;
    for (const FCPXMLItem& item : *items) {
        if (const Event* event = std::get_if<Event>(&item)) out.push_back(*event);
    }
    return out;
}

const Event* FCPXML::event(std::string_view name) const {
    if (!items) return nullptr;
    for (const FCPXMLItem& item : *items) {
        const Event* event = std::get_if<Event>(&item);
        if (event && event->name && *event->name == name) return event;
    }
    return nullptr;
}

// ---- The support check: libxml2's push parser, stopped at the first start tag. ----

namespace {

struct SupportCheck {
    FCPXML::Support support = FCPXML::Support::invalid("invalid document");
    xmlParserCtxtPtr context = nullptr;
    bool done = false;
};

void onStartElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                    const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    auto* check = static_cast<SupportCheck*>(static_cast<xmlParserCtxtPtr>(userData)->_private);
    if (check->done) return;
    check->done = true;
    std::string name = reinterpret_cast<const char*>(localName);
    if (prefix) name = std::string(reinterpret_cast<const char*>(prefix)) + ":" + name;
    if (name != "fcpxml") {
        check->support =
            FCPXML::Support::invalid("expected root element of 'fcpxml' but found '" + name + "'");
    } else {
        std::optional<std::string> versionText;
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** a = attributes + 5 * i;  // local name, prefix, URI, value, end
            if (a[1] == nullptr && std::strcmp(reinterpret_cast<const char*>(a[0]), "version") == 0) {
                versionText.emplace(reinterpret_cast<const char*>(a[3]), reinterpret_cast<const char*>(a[4]));
            }
        }
        if (!versionText) {
            check->support = FCPXML::Support::invalid("no version number specified");
        } else if (const auto v = version::fromRawValue(*versionText)) {
            check->support = FCPXML::Support::supported(*v);
        } else {
            check->support = FCPXML::Support::unsupported(*versionText);
        }
    }
    xmlStopParser(check->context);
}

void ignoreMessage(void*, const char*, ...) {}

// Feeds chunks from `next` (which fills a buffer and returns its length, 0 at the end) until the first
// start tag is seen, the input ends or the parser stops on an error.
template <class Next>
FCPXML::Support runCheck(Next&& next) {
    SupportCheck check;
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStartElement;
    handler.error = ignoreMessage;
    handler.warning = ignoreMessage;
    // Entities are never loaded or substituted: nothing before the first start tag can reach a file
    // or the network.
    handler.getEntity = [](void*, const xmlChar*) -> xmlEntityPtr { return nullptr; };
    handler.externalSubset = nullptr;
    handler.resolveEntity = [](void*, const xmlChar*, const xmlChar*) -> xmlParserInputPtr {
        return nullptr;
    };
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
    if (!context) return check.support;
    context->_private = &check;
    check.context = context;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    std::array<char, 4096> buffer{};
    while (!check.done) {
        const std::size_t length = next(buffer.data(), buffer.size());
        const int status =
            xmlParseChunk(context, buffer.data(), static_cast<int>(length), length == 0 ? 1 : 0);
        if (length == 0 || status != 0 || context->disableSAX != 0) break;
    }
    xmlFreeParserCtxt(context);
    return check.support;
}

}  // namespace

FCPXML::Support FCPXML::checkSupportOfData(std::string_view bytes) {
    std::size_t offset = 0;
    return runCheck([&](char* out, std::size_t capacity) {
        const std::size_t n = std::min(capacity, bytes.size() - offset);
        std::memcpy(out, bytes.data() + offset, n);
        offset += n;
        return n;
    });
}

FCPXML::Support FCPXML::checkSupportOfXMLString(std::string_view text) { return checkSupportOfData(text); }

FCPXML::Support FCPXML::checkSupport(const std::filesystem::path& file) {
    std::error_code error;
    std::ifstream in;
    if (std::filesystem::is_regular_file(file, error)) in.open(file, std::ios::binary);
    if (!in.is_open() || !in) return Support::invalid("unable to read URL contents");
    return runCheck([&](char* out, std::size_t capacity) {
        in.read(out, static_cast<std::streamsize>(capacity));
        return static_cast<std::size_t>(in.gcount());
    });
}

CUTLANE_DEFINE_ITEMS(FCPXMLItem)

}  // namespace cutlane
