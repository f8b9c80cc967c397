#pragma once

// The whole document: the root element "fcpxml" with its version, optional import options, optional
// resources and the ordered top-level items; read from a parsed document and written back as a
// document for its own version or another one. Also the quick support check of a document's version,
// which reads nothing after the first start tag.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/FCPXMLError.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audition.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/CollectionFolder.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/ImportOptions.h"
#include "cutlane/model/Library.h"
#include "cutlane/model/MCClip.h"
#include "cutlane/model/Project.h"
#include "cutlane/model/RefClip.h"
#include "cutlane/model/Resources.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/smartcollection/SmartCollection.h"
#include "cutlane/xml/Element.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane {

// What may stand directly under the root. The variant's order is the case order and the reading order.
struct FCPXMLItem : std::variant<Library, Event, Clip, Audition, MCClip, RefClip, SyncClip, AssetClip,
                                 CollectionFolder, KeywordCollection, SmartCollection, Project> {
    using Variant = std::variant<Library, Event, Clip, Audition, MCClip, RefClip, SyncClip, AssetClip,
                                 CollectionFolder, KeywordCollection, SmartCollection, Project>;
    using Variant::Variant;
    static constexpr std::string_view description = "[fcpxml item]";
    static constexpr std::array<std::size_t, 12> trialOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    CUTLANE_ITEMS(FCPXMLItem)

    // The payload when the item is of that kind; nothing otherwise.
    template <class T>
    const T* as() const {
        return std::get_if<T>(this);
    }
};

struct FCPXML {
    // The document's own version; a plain value, written as the root's only attribute.
    FCPXMLVersion version = FCPXMLVersion::v1_14;
    std::optional<ImportOptions> importOptions{};
    std::optional<Resources> resources{};
    std::optional<std::vector<FCPXMLItem>> items = std::vector<FCPXMLItem>{};

    // The field table of the three child fields (the version is not a field of the table).
    static const xml::Descriptor<FCPXML>& descriptor();
    friend bool operator==(const FCPXML& a, const FCPXML& b) {
        return a.version == b.version && xml::equalFields(a, b);
    }

    // Reads a parsed document. Throws FCPXMLError: invalidRoot when there is no root element named
    // "fcpxml", invalidVersion when its version is missing or names no known version, and the
    // reader's errors for its content.
    static FCPXML fromDocument(const xml::Document& document);
    // Parses XML text (strictly: no network, no entities declared by the document, bounded nesting)
    // and reads it. Throws xml::ParseError for text that is not well-formed, else as fromDocument.
    static FCPXML fromXMLString(std::string_view text);

    // Writes the document for `target` (the document's own version when absent): the XML declaration,
    // <!DOCTYPE fcpxml> and the root. What the target version lacks is left out; the model is not
    // changed. Throws FCPXMLError when the content cannot be written.
    xml::Document toXMLDocument(std::optional<FCPXMLVersion> target = std::nullopt) const;
    // The same document as text.
    std::string toXMLString(std::optional<FCPXMLVersion> target = std::nullopt) const;

    static bool matches(xml::Node node) { return node.isElementNamed("fcpxml"); }

    // The first project item, the first library item, every event item (in order), and the first
    // event item whose stored name equals `name` exactly (nameless events never match).
    const Project* project() const;
    const Library* library() const;
    std::vector<Event> events() const;
    const Event* event(std::string_view name) const;

    // The resource a reference names, looked up in the document's resources (the resource itself, not
    // its item); throws FCPXMLError::missingResource when there is none of that identifier and kind.
    template <class T>
    decltype(auto) resource(const IDREF<T>& ref) const {
        if (!resources) throw FCPXMLError::missingResource(ref.id());
        return resources->resource(ref);
    }

    // The answer of the support check.
    struct Support {
        enum class Kind { invalid, unsupported, supported };
        Kind kind = Kind::invalid;
        std::string text{};  // the reason (invalid) or the version text found (unsupported)
        std::optional<FCPXMLVersion> version{};  // supported only

        static Support invalid(std::string reason) { return {Kind::invalid, std::move(reason), {}}; }
        static Support unsupported(std::string versionText) {
            return {Kind::unsupported, std::move(versionText), {}};
        }
        static Support supported(FCPXMLVersion v) { return {Kind::supported, {}, v}; }
        friend bool operator==(const Support&, const Support&) = default;
    };

    // Whether the document is an FCPXML document of a version this library reads, decided from the
    // first start tag alone; nothing after it is read. Never throws; never touches the network.
    static Support checkSupport(const std::filesystem::path& file);
    static Support checkSupportOfXMLString(std::string_view text);
    static Support checkSupportOfData(std::string_view bytes);
};

}  // namespace cutlane
