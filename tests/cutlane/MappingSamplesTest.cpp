// Real documents from other tools: every one parses, serialises back to a text that parses to the same
// tree, and the elements the mapping knows so far read and write back as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "cutlane/model/ConformRate.h"
#include "cutlane/model/ImportOptions.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/XmlWriter.h"

using namespace cutlane;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::filesystem::path> samples() {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(vistrel::test::fcpxmlSamplesDir())) {
        if (entry.path().extension() == ".fcpxml") out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every element of the tree, in document order.
std::vector<xml::Node> elements(xml::Node root) {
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

template <class T>
int checkElements(xml::Node root, const XMLContext& context) {
    int checked = 0;
    for (const xml::Node node : elements(root)) {
        if (!xml::matches<T>(node)) continue;
        const T value = xml::read<T>(node, context);
        EXPECT_EQ(xml::writeString(value, context), xml::toXMLString(node)) << xml::toXMLString(node);
        ++checked;
    }
    return checked;
}

TEST(MappingSamplesTest, RealDocumentsParseAndKnownElementsRoundTrip) {
    const auto paths = samples();
    ASSERT_FALSE(paths.empty());
    int conformRates = 0;
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        const xml::Document doc = xml::Document::parse(readFile(path));
        ASSERT_TRUE(doc.root().isElementNamed("fcpxml"));
        // Our serialisation of the whole tree reads back to the same tree.
        const std::string once = xml::toXMLString(doc.root());
        const xml::Document again = xml::Document::parse(once);
        EXPECT_EQ(xml::toXMLString(again.root()), once);

        const auto versionText = doc.root().attribute("version");
        ASSERT_TRUE(versionText);
        const auto version = version::fromRawValue(*versionText);
        ASSERT_TRUE(version);
        const XMLContext context{*version};
        conformRates += checkElements<ConformRate>(doc.root(), context);
        checkElements<TimeMap>(doc.root(), context);
        checkElements<ImportOptions>(doc.root(), context);
    }
    EXPECT_GT(conformRates, 40);
}

}  // namespace
