// Registries of resources by identifier: the exact messages of their errors, the free-standing store,
// a document's resources seen as a store (resource items resolve to the resource they hold), and every
// resource reference of the DTD-valid sample documents resolving through both.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "cutlane/model/Asset.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audio.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/model/FilterAudio.h"
#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/MCClip.h"
#include "cutlane/model/Multicam.h"
#include "cutlane/model/RefClip.h"
#include "cutlane/model/Registry.h"
#include "cutlane/model/Sequence.h"
#include "cutlane/model/Spine.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/Title.h"
#include "cutlane/model/Video.h"
#include "cutlane/model/adjust/video/TrackingShape.h"

using namespace cutlane;

namespace {

Format format(const char* id, double width = 1920) { return Format{.id = ID(id), .width = width}; }
Asset asset(const char* id) { return Asset{.id = ID(id), .name = std::string("clip ") + id}; }
Effect effect(const char* id) { return Effect{.id = ID(id), .name = std::string("effect ") + id}; }

// The message of the RegistryError that `action` throws, or what else happened.
std::string registryErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RegistryError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("other error: ") + error.what();
    }
    return "no error";
}

TEST(RegistryErrorTest, MessagesAreExact) {
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* message;
    };
    const Case cases[] = {
        {"two resources share an identifier", [] { DefaultRegistry registry(format("r1"), asset("r1")); },
         "duplicate value with ID of \"<r1>\""},
        {"adding under a taken identifier",
         [] {
             DefaultRegistry registry;
             registry.add(42, "r1");
             registry.add(std::string("again"), "r1");
         },
         "duplicate value with ID of \"<r1>\""},
        {"nothing under the identifier",
         [] {
             DefaultRegistry registry(format("r1"));
             IDREF<Format>("r2").value(registry);
         },
         "missing value with ID of \"<r2>\""},
        {"the empty identifier", [] { IDREF<Format>("").value(DefaultRegistry()); },
         "missing value with ID of \"<>\""},
        {"a format where an asset is expected",
         [] {
             DefaultRegistry registry(format("r1"));
             IDREF<Asset>("r1").value(registry);
         },
         "mismatched Resource with ID of \"<r1>\": expected Asset but was actually Format)"},
        {"a resource that is no resource item, added to a document",
         [] {
             FCPXML document;
             DocumentRegistry(document).add(format("r1"), "r1");
         },
         "mismatched Resource with ID of \"<r1>\": expected ResourceItem but was actually Format)"},
        {"a document's format item where an asset is expected",
         [] {
             FCPXML document;
             document.resources = Resources{.items = std::vector<ResourceItem>{format("r1")}};
             IDREF<Asset>("r1").value(DocumentRegistry(document));
         },
         "mismatched Resource with ID of \"<r1>\": expected Asset but was actually Format)"},
        {"a format where a video element's asset or effect is expected",
         [] {
             DefaultRegistry registry(format("r1"));
             IDREF<VideoResource>("r1").value(registry);
         },
         "mismatched Resource with ID of \"<r1>\": expected VideoResource but was actually Format)"},
    };
    for (const Case& c : cases) EXPECT_EQ(registryErrorOf(c.action), c.message) << c.what;
}

TEST(RegistryErrorTest, CarriesItsKindAndPayload) {
    DefaultRegistry registry(format("R1"));
    try {
        IDREF<Effect>("R1").value(registry);
        FAIL() << "resolved a format as an effect";
    } catch (const RegistryError& error) {
        EXPECT_EQ(error.kind(), RegistryError::Kind::mismatchedValue);
        EXPECT_EQ(error.id(), ID("R1"));
        EXPECT_EQ(error.expectedTypeName(), "Effect");
        EXPECT_EQ(error.actualTypeName(), "Format");
    }
}

TEST(DefaultRegistryTest, ResolvesReferencesOfTheStoredType) {
    const DefaultRegistry registry(format("r1", 1280), asset("r2"), effect("r3"));
    EXPECT_EQ(IDREF<Format>("r1").value(registry), format("r1", 1280));
    EXPECT_EQ(IDREF<Asset>("r2").value(registry), asset("r2"));
    // Identifiers are whole texts: letter case counts.
    EXPECT_FALSE(registry.containsValue("R1"));
    EXPECT_TRUE(registry.containsValue("r1"));
    // Type identity only.
    EXPECT_TRUE(registry.containsValue<Format>("r1"));
    EXPECT_FALSE(registry.containsValue<Asset>("r1"));
    EXPECT_FALSE(registry.containsValue<ResourceItem>("r1"));
    EXPECT_FALSE(registry.containsValue<Format>("r9"));
    // A video or audio element names an asset or an effect.
    EXPECT_EQ(*IDREF<VideoResource>("r2").value(registry).asset(), asset("r2"));
    EXPECT_EQ(*IDREF<AudioResource>("r3").value(registry).effect(), effect("r3"));
    const std::optional<RegistryValue> stored = registry.value(ID("r1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->typeName(), "Format");
    EXPECT_EQ(stored->description(), "<format id=\"r1\" width=\"1280\"/>");
}

TEST(DefaultRegistryTest, HoldsValuesOfAnyTypeAndNeverReplacesOne) {
    DefaultRegistry registry(std::unordered_map<ID, AnyValue>{{ID("n"), 7}, {ID("t"), std::string("text")}});
    EXPECT_EQ(IDREF<int>("n").value(registry), 7);
    EXPECT_EQ(IDREF<std::string>("t").value(registry), "text");
    EXPECT_THROW(registry.add(8, "n"), RegistryError);
    EXPECT_EQ(IDREF<int>("n").value(registry), 7);
    EXPECT_EQ(registryErrorOf([&] { IDREF<int>("t").value(registry); }),
              "mismatched Resource with ID of \"<t>\": expected int but was actually basic_string)");
    // A reference is stored like any value, and printed as itself.
    registry.add(IDREF<Format>("r1"), "ref");
    EXPECT_EQ(registry.value(ID("ref"))->description(), "<<r1> (Cutlane.Format)>");
}

TEST(DefaultRegistryTest, InitialisersStopAtTheFirstRepeatedIdentifier) {
    EXPECT_THROW(DefaultRegistry(std::vector<ResourceItem>{format("a"), asset("b"), effect("a")}),
                 RegistryError);
    const DefaultRegistry registry(std::vector<ResourceItem>{format("a"), asset("b")});
    // The list's items add the resources they hold.
    EXPECT_TRUE(registry.containsValue<Format>("a"));
    EXPECT_TRUE(registry.containsValue<Asset>("b"));
    // A resource without an identifier cannot be registered.
    DefaultRegistry empty;
    EXPECT_THROW(empty.addResource(Format{}), FCPXMLError);
    EXPECT_FALSE(empty.containsValue(""));
}

// Subclasses may change the look-up; the shared operations reach the store only through it.
class FallbackRegistry : public DefaultRegistry {
public:
    explicit FallbackRegistry(const Registry& next) : next_(next) {}
    using Registry::value;
    std::optional<RegistryValue> value(const ID& id) const override {
        if (auto own = DefaultRegistry::value(id)) return own;
        return next_.value(id);
    }

private:
    const Registry& next_;
};

TEST(DefaultRegistryTest, SubclassesChangeTheLookUpOfEveryOperation) {
    const DefaultRegistry shared(format("r1"));
    FallbackRegistry registry(shared);
    registry.addResource(asset("r2"));
    EXPECT_EQ(IDREF<Format>("r1").value(registry), format("r1"));
    EXPECT_EQ(IDREF<Asset>("r2").value(registry), asset("r2"));
    EXPECT_TRUE(registry.containsValue<Format>("r1"));
    EXPECT_FALSE(shared.containsValue("r2"));
}

FCPXML documentWith(std::vector<ResourceItem> items) {
    FCPXML document;
    document.resources = Resources{.items = std::move(items)};
    return document;
}

// The document stores keep resource items; a reference to a resource type resolves to the resource
// inside the item, as the document's own look-up does.
TEST(DocumentRegistryTest, ReferencesResolveToTheResourceInsideTheItem) {
    FCPXML document = documentWith({format("r1", 3840), asset("r2"), effect("r3")});
    const DocumentRegistry registry(document);
    EXPECT_EQ(IDREF<Format>("r1").value(registry), format("r1", 3840));
    EXPECT_EQ(IDREF<Format>("r1").value(registry), document.resource(IDREF<Format>("r1")));
    EXPECT_EQ(IDREF<Asset>("r2").value(registry), asset("r2"));
    EXPECT_EQ(*IDREF<VideoResource>("r2").value(registry).asset(), asset("r2"));
    EXPECT_EQ(*IDREF<AudioResource>("r3").value(registry).effect(), effect("r3"));
    // The item itself stays reachable, and counts as its own type and as its resource's type.
    EXPECT_EQ(IDREF<ResourceItem>("r1").value(registry), ResourceItem(format("r1", 3840)));
    EXPECT_TRUE(registry.containsValue<ResourceItem>("r1"));
    EXPECT_TRUE(registry.containsValue<Format>("r1"));
    EXPECT_FALSE(registry.containsValue<Asset>("r1"));
    EXPECT_EQ(registry.value(ID("r1"))->typeName(), "ResourceItem");
    // The same holds for a resources element on its own and for a registry filled from the document.
    Resources& resources = *document.resources;
    EXPECT_EQ(IDREF<Format>("r1").value(ResourcesRegistry(resources)), format("r1", 3840));
    DefaultRegistry filled;
    filled.addResources(document);
    EXPECT_EQ(IDREF<Format>("r1").value(filled), format("r1", 3840));
    EXPECT_TRUE(filled.containsValue<ResourceItem>("r1"));
}

TEST(DocumentRegistryTest, FirstAdditionGivesTheDocumentItsResources) {
    FCPXML document;
    DocumentRegistry registry(document);
    EXPECT_FALSE(registry.value(ID("r1")));
    EXPECT_FALSE(registry.containsValue("r1"));
    registry.add(ResourceItem(format("r1")), "r1");
    ASSERT_TRUE(document.resources);
    EXPECT_EQ(*document.resources->items, std::vector<ResourceItem>{format("r1")});
    EXPECT_NE(document.toXMLString().find("<resources>"), std::string::npos);

    // A refused value leaves the new, empty resources element in place.
    FCPXML other;
    EXPECT_THROW(DocumentRegistry(other).addResource(format("r1")), RegistryError);
    ASSERT_TRUE(other.resources);
    EXPECT_TRUE(other.resources->items->empty());
}

TEST(DocumentRegistryTest, RepeatedIdentifiersResolveToTheFirstItemAndStillAppend) {
    FCPXML document = documentWith({format("r1", 1280), format("r1", 720)});
    DocumentRegistry registry(document);
    EXPECT_EQ(IDREF<Format>("r1").value(registry).width, 1280);
    // Appended without a search; the given identifier is not compared with the item's own.
    registry.add(ResourceItem(asset("r1")), "other");
    EXPECT_EQ(document.resources->items->size(), 3u);
    EXPECT_EQ(IDREF<Format>("r1").value(registry).width, 1280);

    // Filling a free-standing store from it stops at the repeated identifier; what came before stays.
    FCPXML mixed = documentWith({format("a"), asset("b"), format("b"), effect("c")});
    DefaultRegistry filled;
    EXPECT_EQ(registryErrorOf([&] { filled.addResources(mixed); }), "duplicate value with ID of \"<b>\"");
    EXPECT_TRUE(filled.containsValue("a"));
    EXPECT_TRUE(filled.containsValue<Asset>("b"));
    EXPECT_FALSE(filled.containsValue("c"));
    // A document without resources adds nothing.
    EXPECT_NO_THROW(filled.addResources(FCPXML{}));
}

// ---- Real documents ----

const ID& idOf(const VideoResource& r) { return r.asset() ? *r.asset()->id : *r.effect()->id; }
const ID& idOf(const AudioResource& r) { return r.asset() ? *r.asset()->id : *r.effect()->id; }
template <class R>
const ID& idOf(const R& resource) {
    return *resource.id;
}

// Every `Member` reference of every `Element` in the document resolves, through each registry, to a
// resource with the reference's identifier. Counts what it resolved under "element@attribute".
template <class Element, auto Member>
void resolveAll(const xml::Document& document, FCPXMLVersion version, const char* attribute,
                const std::vector<const Registry*>& registries, std::map<std::string, int>& resolved) {
    std::vector<xml::Node> stack{document.root()};
    while (!stack.empty()) {
        const xml::Node node = stack.back();
        stack.pop_back();
        for (const xml::Node child : node.childElements()) stack.push_back(child);
        if (!xml::matches<Element>(node) || !node.attribute(attribute)) continue;
        const Element element = xml::read<Element>(node, XMLContext{version});
        const auto& ref = element.*Member;
        ASSERT_TRUE(ref) << xml::toXMLString(node).substr(0, 200);
        for (const Registry* registry : registries) {
            try {
                EXPECT_EQ(idOf(ref->value(*registry)), ref->id());
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what() << " for " << xml::toXMLString(node).substr(0, 200);
            }
        }
        ++resolved[std::string(Element::elementName) + "@" + attribute];
    }
}

TEST(SampleRegistryTest, EveryResourceReferenceOfTheValidSamplesResolves) {
    const auto files = test::sampleDocuments(true);
    ASSERT_GE(files.size(), 15u);
    std::map<std::string, int> resolved;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = vistrel::test::readFile(file);
        FCPXML document = FCPXML::fromXMLString(text);
        const xml::Document parsed = xml::Document::parse(text);
        // The document itself, and a free-standing registry holding each resource on its own.
        const DocumentRegistry own(document);
        DefaultRegistry free;
        if (document.resources) {
            for (const ResourceItem& item : *document.resources->items) free.addResource(item);
        }
        const std::vector<const Registry*> registries{&own, &free};
        const FCPXMLVersion v = document.version;
        resolveAll<Asset, &Asset::format>(parsed, v, "format", registries, resolved);
        resolveAll<AssetClip, &AssetClip::ref>(parsed, v, "ref", registries, resolved);
        resolveAll<AssetClip, &AssetClip::format>(parsed, v, "format", registries, resolved);
        resolveAll<Clip, &Clip::format>(parsed, v, "format", registries, resolved);
        resolveAll<SyncClip, &SyncClip::format>(parsed, v, "format", registries, resolved);
        resolveAll<Spine, &Spine::format>(parsed, v, "format", registries, resolved);
        resolveAll<Sequence, &Sequence::format>(parsed, v, "format", registries, resolved);
        resolveAll<Multicam, &Multicam::format>(parsed, v, "format", registries, resolved);
        resolveAll<MCClip, &MCClip::ref>(parsed, v, "ref", registries, resolved);
        resolveAll<RefClip, &RefClip::ref>(parsed, v, "ref", registries, resolved);
        resolveAll<Video, &Video::ref>(parsed, v, "ref", registries, resolved);
        resolveAll<Audio, &Audio::ref>(parsed, v, "ref", registries, resolved);
        resolveAll<Title, &Title::ref>(parsed, v, "ref", registries, resolved);
        resolveAll<FilterVideo, &FilterVideo::ref>(parsed, v, "ref", registries, resolved);
        resolveAll<FilterAudio, &FilterAudio::ref>(parsed, v, "ref", registries, resolved);
        resolveAll<LiveDrawing, &LiveDrawing::dataLocator>(parsed, v, "dataLocator", registries, resolved);
        resolveAll<TrackingShape, &TrackingShape::dataLocator>(parsed, v, "dataLocator", registries,
                                                               resolved);
    }
    // The samples hold many references of the common kinds (a scan that found none would prove nothing).
    for (const char* kind : {"asset-clip@ref", "sequence@format", "asset@format", "video@ref", "title@ref",
                             "ref-clip@ref", "filter-video@ref"}) {
        EXPECT_GT(resolved[kind], 0) << kind;
    }
}

}  // namespace
