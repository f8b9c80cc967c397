// Every video, effect, mask and library element type: a fully populated value round-trips at every
// version it exists in; documents built from them validate against Apple's DTD of each version; and the
// elements of the real sample documents read and write back for their own version without losing an
// attribute.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "VideoLibraryFixtures.h"
#include "cutlane/xml/Describe.h"

using namespace cutlane;
using namespace cutlane::test;
namespace fx = cutlane::videotest::fixtures;
using V = FCPXMLVersion;
using Range = AvailabilityRange;

namespace {

// ---- Round trips ----------------------------------------------------------------------------------------

template <class T>
void roundTripsFrom(const T& value, Range versions = Range::allVersions()) {
    SCOPED_TRACE(std::string(xml::description<T>()));
    const auto texts = roundTrip(value, versions);
    for (const auto& text : texts) EXPECT_FALSE(text.empty());
}

template <class G>
void groupRoundTrips(const G& group) {
    for (FCPXMLVersion version : versions()) {
        SCOPED_TRACE(std::string(version::rawValue(version)));
        const std::string text = writeGroup(group, version);
        xml::Document doc = xml::Document::parse(text);
        G back{};
        xml::apply(doc.root(), back, XMLContext{version});
        EXPECT_EQ(writeGroup(back, version), text);
        if (version == V::v1_14) {
            EXPECT_TRUE(back == group);
        }
    }
}

TEST(VideoLibraryDocumentsTest, EveryElementRoundTripsAtEveryVersionItExistsIn) {
    roundTripsFrom(fx::keyframe());
    roundTripsFrom(fx::animation());
    roundTripsFrom(fx::param());
    roundTripsFrom(fx::filterVideo());
    roundTripsFrom(fx::trackingShape());
    roundTripsFrom(fx::objectTracker());
    roundTripsFrom(fx::transform());
    roundTripsFrom(fx::transform360());
    roundTripsFrom(fx::crop());
    roundTripsFrom(*fx::crop().crop);
    roundTripsFrom(*fx::crop().trim);
    roundTripsFrom(fx::crop().panElements->at(1));
    roundTripsFrom(fx::blend());
    roundTripsFrom(fx::conform());
    roundTripsFrom(fx::corners());
    roundTripsFrom(fx::stabilization());
    roundTripsFrom(AdjustStabilization{.type = AdjustStabilization::StabilizationType::alignment360},
                   Range::only(V::v1_9));
    roundTripsFrom(fx::rollingShutter());
    roundTripsFrom(fx::colorConform());
    roundTripsFrom(fx::orientation());
    roundTripsFrom(fx::reorient());
    roundTripsFrom(fx::stereo3D());
    roundTripsFrom(fx::cinematic());
    roundTripsFrom(fx::maskShape());
    roundTripsFrom(fx::maskIsolation());
    roundTripsFrom(fx::filterVideoMask());
    for (const auto& item : fx::filterItems()) roundTripsFrom(item);
    for (const auto& rule : fx::matchItems()) roundTripsFrom(rule, rule.available());
    roundTripsFrom(
        MatchText{.rule = MatchText::Rule::isRelatedTo, .value = "x", .scope = MatchText::Scope::visual},
        Range::only(V::v1_14));
    roundTripsFrom(
        MatchProperty{
            .key = MatchProperty::Key::stereoscopic, .rule = MatchProperty::Rule::endsWith, .value = "mono"},
        Range::from(V::v1_12));
    roundTripsFrom(fx::smartCollection());
    roundTripsFrom(KeywordCollection{.name = "K"});
    roundTripsFrom(fx::collectionFolder());
    roundTripsFrom(fx::event());
    roundTripsFrom(fx::library());
    roundTripsFrom(fx::liveDrawing(), Range::from(V::v1_11));

    groupRoundTrips(fx::adjustVideo());
    groupRoundTrips(fx::adjustAudioVideo());
    groupRoundTrips(fx::adjustLiveDrawing());
}

// ---- Validity against Apple's DTDs ----------------------------------------------------------------------

// A document of the version holding every element: an asset clip with the audio-video group, an anchored
// video with the video group, both with video filters, in an event of a library that also holds the
// collections.
std::string documentFor(FCPXMLVersion version) {
    const XMLContext context = XMLContext{version};
    xml::OwnedNode library = xml::write(fx::library(), context);
    xml::Node event = library.view().firstChild();

    xml::OwnedNode clip = xml::OwnedNode::element("asset-clip");
    clip.view().addAttribute("ref", "r2");
    clip.view().addAttribute("duration", "10s");
    xml::prepare(clip.view(), fx::adjustAudioVideo(), context);

    xml::OwnedNode video = xml::OwnedNode::element("video");
    video.view().addAttribute("ref", "r2");
    video.view().addAttribute("lane", "1");
    video.view().addAttribute("duration", "5s");
    AdjustVideo videoGroup = fx::adjustVideo();
    videoGroup.objectTracker = ObjectTracker::of({TrackingShape{.id = "t2"}});
    xml::prepare(video.view(), videoGroup, context);
    for (const auto& item : fx::filterItems()) video.view().appendChild(xml::write(item, context));

    clip.view().appendChild(std::move(video));
    if (version >= V::v1_11) clip.view().appendChild(xml::write(fx::liveDrawing(), context));
    for (const auto& item : fx::filterItems()) clip.view().appendChild(xml::write(item, context));
    event.appendChild(std::move(clip));

    std::string resources = R"(<resources><format id="r1"/><effect id="r2" uid="effect"/>)";
    if (version >= V::v1_10) resources += R"(<locator id="r3" url="file:///tmp/drawing.data"/>)";
    resources += "</resources>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"" +
           std::string(version::rawValue(version)) + "\">" + resources + library.view().xmlString() +
           "</fcpxml>\n";
}

TEST(VideoLibraryDocumentsTest, DocumentsBuiltFromTheElementsFollowTheDtdOfEachVersion) {
    const vistrel::test::TempDir dir;
    for (FCPXMLVersion version : versions()) {
        const std::string name(version::rawValue(version));
        SCOPED_TRACE(name);
        const auto file = dir.write("elements-" + name + ".fcpxml", documentFor(version));
        EXPECT_EQ(dtdErrorsOfFile(file, version), "");
    }
}

// ---- Real documents
// ----------------------------------------------------------------------------------------

std::vector<xml::Node> elementsOf(xml::Node root) {
    std::vector<xml::Node> out;
    std::vector<xml::Node> stack{root};
    while (!stack.empty()) {
        const xml::Node node = stack.back();
        stack.pop_back();
        out.push_back(node);
        auto children = node.childElements();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// Reads every element of type T in the document, writes it back for the document's version and checks
// that the written element reads back equal and carries every attribute of the original except those the
// type declares and left out because they hold their default. Returns how many elements were checked.
template <class T>
int checkSampleElements(xml::Node root, FCPXMLVersion version, std::map<std::string, int>& counts) {
    std::vector<std::pair<std::string, AvailabilityRange>> declared;
    T::descriptor().collectAttributes(declared);
    int checked = 0;
    for (const xml::Node node : elementsOf(root)) {
        if (!xml::matches<T>(node)) continue;
        SCOPED_TRACE(node.xmlString().substr(0, 200));
        const T value = xml::read<T>(node, XMLContext{version});
        const std::string written = xml::writeString(value, XMLContext{version});
        const xml::Document back = xml::Document::parse(written);
        EXPECT_TRUE(xml::read<T>(back.root(), XMLContext{version}) == value) << written;
        for (const auto& [name, text] : node.attributes()) {
            if (const auto kept = back.root().attribute(name)) {
                // Numbers and times are written in their shortest form ("1.0" as "1", times reduced).
                const auto a = codec::readDouble(text);
                const auto b = codec::readDouble(*kept);
                const auto ta = Time::fromAttributeValue(text);
                const auto tb = Time::fromAttributeValue(*kept);
                if (!(a && b && *a == *b) && !(ta && tb && *ta == *tb)) {
                    EXPECT_EQ(*kept, text) << name;
                }
                continue;
            }
            const bool isDeclared = std::any_of(declared.begin(), declared.end(), [&](const auto& d) {
                return d.first == name && d.second.contains(version);
            });
            EXPECT_TRUE(isDeclared) << "attribute " << name << " was lost: " << written;
        }
        ++checked;
    }
    counts[std::string(xml::description<T>())] += checked;
    return checked;
}

TEST(VideoLibraryDocumentsTest, ElementsOfTheRealSamplesReadAndWriteBackForTheirOwnVersion) {
    const auto samples = test::sampleDocuments(true);
    ASSERT_GE(samples.size(), 15u);
    std::map<std::string, int> counts;
    for (const auto& path : samples) {
        SCOPED_TRACE(path.filename().string());
        const xml::Document doc = xml::Document::parse(vistrel::test::readFile(path));
        const auto version = version::fromRawValue(doc.root().attribute("version").value_or(""));
        ASSERT_TRUE(version);
        const xml::Node root = doc.root();
        checkSampleElements<Param>(root, *version, counts);
        checkSampleElements<KeyframeAnimation>(root, *version, counts);
        checkSampleElements<Keyframe>(root, *version, counts);
        checkSampleElements<FilterVideo>(root, *version, counts);
        checkSampleElements<FilterVideoMask>(root, *version, counts);
        checkSampleElements<AdjustTransform>(root, *version, counts);
        checkSampleElements<AdjustTransform360>(root, *version, counts);
        checkSampleElements<AdjustCrop>(root, *version, counts);
        checkSampleElements<AdjustBlend>(root, *version, counts);
        checkSampleElements<AdjustConform>(root, *version, counts);
        checkSampleElements<AdjustCorners>(root, *version, counts);
        checkSampleElements<AdjustStabilization>(root, *version, counts);
        checkSampleElements<AdjustRollingShutter>(root, *version, counts);
        checkSampleElements<AdjustColorConform>(root, *version, counts);
        checkSampleElements<AdjustOrientation>(root, *version, counts);
        checkSampleElements<AdjustReorient>(root, *version, counts);
        checkSampleElements<AdjustStereo3D>(root, *version, counts);
        checkSampleElements<AdjustCinematic>(root, *version, counts);
        checkSampleElements<ObjectTracker>(root, *version, counts);
        checkSampleElements<SmartCollection>(root, *version, counts);
        checkSampleElements<CollectionFolder>(root, *version, counts);
        checkSampleElements<KeywordCollection>(root, *version, counts);
        checkSampleElements<Event>(root, *version, counts);
        checkSampleElements<Library>(root, *version, counts);
    }
    // The samples hold parameters, animations, filters, transforms, crops, blends, smart collections,
    // events and libraries.
    for (const char* name : {"param", "keyframeAnimation", "keyframe", "filter-video", "adjust-transform",
                             "adjust-crop", "adjust-blend", "smart-collection", "event", "library"}) {
        EXPECT_GT(counts[name], 0) << name;
    }
}

}  // namespace
