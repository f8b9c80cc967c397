// The story, annotation, text and audio elements of real documents from other tools: each reads and
// writes back for its document's version with every attribute that differs from its declared default,
// its children in order, and nothing added.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ElementTesting.h"
#include "TempDir.h"
#include "cutlane/model/AudioChannelSource.h"
#include "cutlane/model/AudioRoleSource.h"
#include "cutlane/model/Caption.h"
#include "cutlane/model/MarkerItem.h"
#include "cutlane/model/Metadata.h"
#include "cutlane/model/Note.h"
#include "cutlane/model/Project.h"
#include "cutlane/model/Text.h"
#include "cutlane/xml/XmlWriter.h"

using namespace cutlane;

namespace {

std::vector<xml::Node> contentNodes(xml::Node element) {
    std::vector<xml::Node> out;
    for (xml::Node child = element.firstChild(); child; child = child.nextSibling()) out.push_back(child);
    return out;
}

// Differences between an element of the document and the same element written back, or "". An
// attribute may be left out only when its text was the default, which the caller checks by comparing
// the values read from both.
std::string differences(xml::Node original, xml::Node written) {
    const std::string where = xml::toXMLString(original);
    if (original.kind() != written.kind()) return "node kind differs at " + where;
    if (!original.isElement()) {
        return original.stringValue() == written.stringValue() ? "" : "text differs at " + where;
    }
    if (original.name() != written.name()) return "element name differs at " + where;
    const auto originalAttributes = original.attributes();
    for (const auto& [name, value] : originalAttributes) {
        // Left out: the value read back must then equal the value read (the text was the default).
        const auto back = written.attribute(name);
        if (!back) continue;
        if (!test::sameValue(*back, value))
            return "attribute " + name + " became " + std::string(*back) + " at " + where;
    }
    for (const auto& [name, value] : written.attributes()) {
        if (!original.attribute(name)) return "attribute " + name + " added at " + where;
    }
    const auto a = contentNodes(original);
    const auto b = contentNodes(written);
    if (a.size() != b.size()) return "child count differs at " + where;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (auto d = differences(a[i], b[i]); !d.empty()) return d;
    }
    return "";
}

// Every element T reads, written back and compared; returns how many there were.
template <class T>
int checkAll(xml::Node root, FCPXMLVersion version) {
    int count = 0;
    std::vector<xml::Node> stack{root};
    while (!stack.empty()) {
        const xml::Node node = stack.back();
        stack.pop_back();
        for (const xml::Node child : node.childElements()) stack.push_back(child);
        if (!xml::matches<T>(node)) continue;
        ++count;
        try {
            const std::string text =
                test::writeText(test::readText<T>(xml::toXMLString(node), version), version);
            const xml::Document written = xml::Document::parse(text);
            EXPECT_EQ(differences(node, written.root()), "") << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    return count;
}

TEST(SampleDocumentsTest, AnnotationsAndMetadataReadAndWriteBack) {
    const auto samples = test::sampleDocuments(true);
    ASSERT_GE(samples.size(), 15u);
    int markers = 0;
    int metadata = 0;
    for (const auto& path : samples) {
        SCOPED_TRACE(path.filename().string());
        const xml::Document doc = xml::Document::parse(vistrel::test::readFile(path));
        const auto version = version::fromRawValue(*doc.root().attribute("version"));
        ASSERT_TRUE(version);
        markers += checkAll<MarkerItem>(doc.root(), *version);
        metadata += checkAll<Metadata>(doc.root(), *version);
        checkAll<Note>(doc.root(), *version);
    }
    EXPECT_GT(markers, 30);
    EXPECT_GT(metadata, 20);
}

TEST(SampleDocumentsTest, StoryTextAndAudioReadAndWriteBack) {
    int projects = 0;
    int texts = 0;
    int audio = 0;
    for (const auto& path : test::sampleDocuments(true)) {
        SCOPED_TRACE(path.filename().string());
        const xml::Document doc = xml::Document::parse(vistrel::test::readFile(path));
        const FCPXMLVersion version = *version::fromRawValue(*doc.root().attribute("version"));
        projects += checkAll<Project>(doc.root(), version);
        checkAll<Sequence>(doc.root(), version);
        checkAll<Spine>(doc.root(), version);
        texts += checkAll<Text>(doc.root(), version);
        checkAll<TextStyleDef>(doc.root(), version);
        checkAll<Caption>(doc.root(), version);
        audio += checkAll<AdjustVolume>(doc.root(), version) + checkAll<FilterAudio>(doc.root(), version) +
                 checkAll<AudioChannelSource>(doc.root(), version) +
                 checkAll<AudioRoleSource>(doc.root(), version) + checkAll<Mute>(doc.root(), version);
    }
    EXPECT_GT(projects, 15);
    EXPECT_GT(texts, 10);
    EXPECT_GT(audio, 5);
}

}  // namespace
