#include "cutlane/xml/Mapping.h"

#include <stdexcept>

#include "cutlane/xml/XmlWriter.h"
#include "cutlane/xml/detail/Rows.h"

namespace cutlane::xml {

namespace {

bool isRegexSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isLineBreak(unsigned char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string withXPath(std::string reason, Node element) {
    if (auto path = element.xpath()) {
        reason += " in ";
        reason += *path;
    }
    return reason;
}

}  // namespace

// "^\s*info-asc-cdl:\s*(?<value>.*?)\s*$": leading space, the marker, then text without line breaks,
// followed only by space.
bool isInfoAscCdlText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isRegexSpace(static_cast<unsigned char>(text[i]))) ++i;
    constexpr std::string_view marker = "info-asc-cdl:";
    if (text.substr(i, marker.size()) != marker) return false;
    i += marker.size();
    while (i < text.size() && isRegexSpace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t end = text.size();
    while (end > i && isRegexSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    for (std::size_t k = i; k < end; ++k) {
        if (isLineBreak(static_cast<unsigned char>(text[k]))) return false;
    }
    return true;
}

bool isPlainComment(Node node) { return node.isComment() && !isInfoAscCdlText(node.stringValue()); }

ReadState::ReadState(Node element, const XMLContext& context)
    : element_(element), context_(context), items_(element.children()) {}

void ReadState::expect(std::int64_t minimum, std::int64_t maximum, std::string_view something,
                       bool (*matchesNode)(Node), std::unique_ptr<ReadSink> sink) {
    if (items_.empty()) {
        // Without child nodes only the first required expectation matters (it is what fails).
        if (minimum > 0 && !firstRequired_) firstRequired_ = {something, minimum};
        return;
    }
    expectations_.push_back({minimum, maximum, something, matchesNode, std::move(sink)});
}

void ReadState::expectComments() {
    if (items_.empty()) return;
    expectations_.push_back({0, noMaximum, "comment", nullptr, nullptr});
}

bool ReadState::matches(std::size_t k, std::size_t i) const {
    const auto& e = expectations_[k];
    if (!e.matches) return isPlainComment(items_[i]);
    // Plain comments are passed over before any child type is asked: character data (which accepts
    // every node that is not an element) must never take a comment's text as content.
    if (isPlainComment(items_[i])) return false;
    return e.matches(items_[i]);
}

bool ReadState::skips(std::size_t k, std::size_t i) const {
    // Child expectations pass over plain comments; the closing comment expectation skips nothing.
    return expectations_[k].matches && isPlainComment(items_[i]);
}

void ReadState::take(std::size_t k, std::size_t i) {
    if (auto& sink = expectations_[k].sink) sink->take(items_[i], context_);
}

void ReadState::undo(std::size_t k) {
    if (auto& sink = expectations_[k].sink) sink->undo();
}

std::string ReadState::describeItem(std::size_t i) const { return items_[i].xmlString(); }

void ReadState::run() {
    if (items_.empty()) {
        // Nothing to match: only a required expectation can fail.
        if (firstRequired_)
            throw FCPXMLError::minimumChildren(std::string(firstRequired_->first), firstRequired_->second, 0);
        return;
    }
    try {
        detail::runMatch(*this, true);
    } catch (const ExpectationError& e) {
        detail::rethrowAsLibraryError(e, element_);
    }
}

namespace detail {

std::string versionText(FCPXMLVersion version) { return std::string(version::rawValue(version)); }

void throwRowOutOfOrder(std::string_view typeName, const std::string& label) {
    throw std::logic_error("the field table of " + std::string(typeName) + " lists \"" + label +
                           "\" out of declaration order or twice");
}

void throwUninitializedAttribute(std::string_view typeName) {
    throw FCPXMLError::invalidValue(std::string(typeName), "a required attribute was not initialized");
}

void throwUninitializedChild() {
    throw FCPXMLError::invalidValue("nil", "a required Element was not initialized");
}

void throwNotSupported(std::string_view description, FCPXMLVersion version) {
    throw FCPXMLError::invalidValue(std::string(description),
                                    "it is not supported in version " + versionText(version));
}

void throwDoesNotMatch(Node node, std::string_view typeName) {
    std::string reason = "it does not match this type: ";
    reason += typeName;
    throw FCPXMLError::invalidElement(node ? node.name() : std::nullopt, std::move(reason));
}

void throwUnmatched(Node node, const std::vector<std::string>& typeNames) {
    throw FCPXMLError::unmatchedElement(node ? node.name() : std::nullopt, typeNames);
}

void rethrowAsLibraryError(const ExpectationError& e, Node element) {
    switch (e.kind()) {
        case ExpectationError::Kind::expectedAtLeast:
            throw FCPXMLError::minimumChildren(e.something(), e.minimum(), e.count());
        case ExpectationError::Kind::unexpectedItem:
            throw FCPXMLError::invalidNode(
                e.itemText(), withXPath("it wasn't expected at index " + std::to_string(e.index()), element));
        case ExpectationError::Kind::unexpectedFailure:
            throw e;
    }
    throw e;
}

void rethrowChildValueError(const ExpectationError& e, Node element, std::string_view description) {
    switch (e.kind()) {
        case ExpectationError::Kind::expectedAtLeast:
            throw FCPXMLError::minimumChildren(e.something(), e.minimum(), e.count());
        case ExpectationError::Kind::unexpectedItem:
            throw FCPXMLError::invalidNode(
                e.itemText(),
                withXPath("expected '" + std::string(description) + "' at index " + std::to_string(e.index()),
                          element));
        case ExpectationError::Kind::unexpectedFailure:
            throw e;
    }
    throw e;
}

}  // namespace detail

void detail::checkAttributeNames(std::string_view typeName,
                                 const std::vector<std::pair<std::string, AvailabilityRange>>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (names[i].first == names[j].first &&
                names[i].second.intersection(names[j].second).isPresent()) {
                throw std::logic_error("the field table of " + std::string(typeName) +
                                       " declares the attribute \"" + names[i].first +
                                       "\" twice for the same versions");
            }
        }
    }
}

void addText(Node element, std::string_view value) { element.appendChild(OwnedNode::text(value)); }

void addPCDATA(Node element, std::string_view value) {
    // Parse first, then append: a failure leaves the element unchanged.
    std::vector<OwnedNode> nodes = parseContent(value);
    for (auto& node : nodes) element.appendChild(std::move(node));
}

std::optional<std::string> contentXmlString(Node element) {
    Node child = element.firstChild();
    if (!child) return std::nullopt;
    std::string out;
    for (; child; child = child.nextSibling()) appendXMLString(out, child);
    return out;
}

std::optional<std::vector<Node>> childElements(Node element) {
    if (!element.firstChild()) return std::nullopt;
    return element.childElements();
}

}  // namespace cutlane::xml
