// The resources and story clips of real documents from other tools: each reads and writes back for its
// document's version, keeping every attribute whose value differs from the declared default and the
// number of its child elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audio.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/RefClip.h"
#include "cutlane/model/Resources.h"
#include "cutlane/model/Title.h"
#include "cutlane/model/Transition.h"
#include "cutlane/model/Video.h"

using namespace cutlane;
using namespace cutlane::test;

namespace {

// Values that equal an attribute's declared default, which writing leaves out.
const std::set<std::pair<std::string, std::string>> declaredDefaults = {
    {"enabled", "1"},  {"srcEnable", "all"},   {"hasVideo", "0"},
    {"hasAudio", "0"}, {"srcID", "1"},         {"useAudioSubroles", "0"},
    {"role", "video"}, {"videoRole", "video"}, {"kind", "original-media"},
};

// What the written element lost of the original's attributes, or "".
std::string lostAttributes(xml::Node original, xml::Node written) {
    std::string out;
    for (const auto& [name, value] : original.attributes()) {
        const auto back = written.attribute(name);
        if (!back && declaredDefaults.contains({name, value})) continue;
        if (!back || !test::sameValue(*back, value)) out += name + "=\"" + value + "\" ";
    }
    if (original.childElements().size() != written.childElements().size()) out += "(child elements) ";
    return out;
}

template <class T>
void checkResources(xml::Node root, FCPXMLVersion version, std::map<std::string, int>& counts) {
    std::vector<xml::Node> stack{root};
    while (!stack.empty()) {
        const xml::Node node = stack.back();
        stack.pop_back();
        for (const xml::Node child : node.childElements()) stack.push_back(child);
        if (!xml::matches<T>(node)) continue;
        const std::string original = xml::toXMLString(node);
        std::string text;
        try {
            text = writeText(readText<T>(original, version), version);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << original.substr(0, 400);
            continue;
        }
        ++counts[std::string(xml::description<T>())];
        const xml::Document written = xml::Document::parse(text);
        EXPECT_EQ(lostAttributes(node, written.root()), "") << original.substr(0, 400) << "\n"
                                                            << text.substr(0, 400);
    }
}

TEST(SampleResourcesTest, ResourcesAndClipsReadAndWriteBack) {
    const auto samples = sampleDocuments(true);
    ASSERT_GE(samples.size(), 15u);
    std::map<std::string, int> counts;
    for (const auto& path : samples) {
        SCOPED_TRACE(path.filename().string());
        const xml::Document doc = xml::Document::parse(vistrel::test::readFile(path));
        const auto version = version::fromRawValue(*doc.root().attribute("version"));
        ASSERT_TRUE(version);
        checkResources<Format>(doc.root(), *version, counts);
        checkResources<Asset>(doc.root(), *version, counts);
        checkResources<Effect>(doc.root(), *version, counts);
        checkResources<AssetClip>(doc.root(), *version, counts);
        checkResources<Clip>(doc.root(), *version, counts);
        checkResources<RefClip>(doc.root(), *version, counts);
        checkResources<Video>(doc.root(), *version, counts);
        checkResources<Audio>(doc.root(), *version, counts);
        checkResources<Title>(doc.root(), *version, counts);
        checkResources<Gap>(doc.root(), *version, counts);
        checkResources<Transition>(doc.root(), *version, counts);
    }
    // The samples hold many of each (a scan that found nothing would prove nothing).
    for (const char* kind : {"format", "asset", "effect", "asset-clip", "gap", "title", "video"}) {
        EXPECT_GT(counts[kind], 0) << kind;
    }
}

}  // namespace
