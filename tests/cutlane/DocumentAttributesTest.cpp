// Whole documents keep their attributes: every DTD-valid sample, read through the root and written
// back for its own version, is compared with the original element by element. An attribute may be
// left out only when its value is the default that version's DTD declares for it; every other
// attribute keeps its value, and no element is lost, added or moved.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/XmlWriter.h"

using namespace cutlane;

namespace {

// A version's DTD, parsed by libxml2 (local file only), for its declared attribute defaults.
class DeclaredDefaults {
public:
    explicit DeclaredDefaults(FCPXMLVersion version)
        : dtd_(xmlParseDTD(nullptr, reinterpret_cast<const xmlChar*>(
                                        vistrel::test::fcpxmlDtd(version::rawValue(version)).c_str())),
               &xmlFreeDtd) {}

    explicit operator bool() const { return dtd_ != nullptr; }

    // The declared default of the attribute on that element, or nothing (#REQUIRED, #IMPLIED or not
    // declared).
    std::optional<std::string> of(const std::string& element, const std::string& attribute) const {
        const xmlAttributePtr declaration =
            xmlGetDtdAttrDesc(dtd_.get(), reinterpret_cast<const xmlChar*>(element.c_str()),
                              reinterpret_cast<const xmlChar*>(attribute.c_str()));
        if (!declaration || !declaration->defaultValue) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(declaration->defaultValue));
    }

private:
    std::unique_ptr<xmlDtd, void (*)(xmlDtdPtr)> dtd_;
};

// Text of an element's own text and CDATA children, without surrounding white space (written
// documents are indented).
std::string ownText(xml::Node element) {
    std::string out;
    for (xml::Node child = element.firstChild(); child; child = child.nextSibling()) {
        if (child.kind() == xml::NodeKind::text || child.kind() == xml::NodeKind::cdata)
            out += child.stringValue();
    }
    const auto first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
}

// Every difference between an original element and the element written in its place, one a line.
void compare(xml::Node original, xml::Node written, const DeclaredDefaults& defaults,
             std::vector<std::string>& out) {
    const std::string name = *original.name();
    const std::string where = original.xpath().value_or(name);
    if (written.name() != original.name()) {
        out.push_back(where + ": written as <" + written.name().value_or("?") + ">");
        return;
    }
    for (const auto& [attribute, value] : original.attributes()) {
        const auto back = written.attribute(attribute);
        if (back && test::sameValue(*back, value)) continue;
        if (!back && defaults.of(name, attribute) == value) continue;
        out.push_back(where + ": @" + attribute + "=\"" + value + "\" " +
                      (back ? "became \"" + std::string(*back) + "\"" : "was lost"));
    }
    for (const auto& [attribute, value] : written.attributes()) {
        if (!original.attribute(attribute) && defaults.of(name, attribute) != value)
            out.push_back(where + ": @" + attribute + "=\"" + value + "\" was added");
    }
    if (ownText(original) != ownText(written)) out.push_back(where + ": text differs");
    const auto a = original.childElements();
    const auto b = written.childElements();
    if (a.size() != b.size()) {
        out.push_back(where + ": " + std::to_string(a.size()) + " child elements became " +
                      std::to_string(b.size()));
    }
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) compare(a[i], b[i], defaults, out);
}

TEST(DocumentAttributesTest, ValidSamplesKeepEveryAttributeThatDiffersFromTheDeclaredDefault) {
    const auto files = test::sampleDocuments(true);
    ASSERT_GE(files.size(), 15u);
    std::map<FCPXMLVersion, std::unique_ptr<DeclaredDefaults>> dtds;
    std::size_t attributes = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const xml::Document original = xml::Document::parse(vistrel::test::readFile(file));
        const FCPXML document = FCPXML::fromDocument(original);
        auto& defaults = dtds[document.version];
        if (!defaults) defaults = std::make_unique<DeclaredDefaults>(document.version);
        ASSERT_TRUE(*defaults);
        const xml::Document written = xml::Document::parse(document.toXMLString());
        std::vector<std::string> differences;
        compare(original.root(), written.root(), *defaults, differences);
        std::string all;
        for (const auto& d : differences) all += d + "\n";
        EXPECT_EQ(all, "");
        for (std::vector<xml::Node> stack{original.root()}; !stack.empty();) {
            const xml::Node node = stack.back();
            stack.pop_back();
            attributes += node.attributes().size();
            for (const xml::Node child : node.childElements()) stack.push_back(child);
        }
    }
    // The samples carry a few thousand attributes; a walk that saw none would prove nothing.
    EXPECT_GT(attributes, 1000u);
}

// The document's text is written straight from the model; it must be the text of its tree, for the
// document's own version and for another one.
TEST(DocumentAttributesTest, TextIsTheTextOfTheTree) {
    for (const auto& file : test::sampleDocuments(true)) {
        SCOPED_TRACE(file.filename().string());
        const FCPXML document = FCPXML::fromXMLString(vistrel::test::readFile(file));
        for (const FCPXMLVersion target : {document.version, FCPXMLVersion::v1_14}) {
            EXPECT_EQ(document.toXMLString(target), xml::toXMLString(document.toXMLDocument(target)));
        }
    }
}

// The comparison itself: a lost attribute, a changed one and a lost element are found; a default
// left out is not a difference.
TEST(DocumentAttributesTest, ComparisonFindsLostChangedAndDefaultedAttributes) {
    const DeclaredDefaults defaults(FCPXMLVersion::v1_11);
    ASSERT_TRUE(defaults);
    const xml::Document original = xml::Document::parse(
        R"(<fcpxml version="1.11"><resources><asset id="r1" start="100/3000s" name="A">)"
        R"(<media-rep kind="original-media" src="file:///a.mov"/></asset></resources></fcpxml>)");
    struct Case {
        const char* written;
        std::size_t differences;
    };
    const Case cases[] = {
        {R"(<fcpxml version="1.11"><resources><asset id="r1" start="1/30s" name="A">)"
         R"(<media-rep src="file:///a.mov"/></asset></resources></fcpxml>)",
         0},
        {R"(<fcpxml version="1.11"><resources><asset id="r1" start="1/30s">)"
         R"(<media-rep src="file:///a.mov"/></asset></resources></fcpxml>)",
         1},
        {R"(<fcpxml version="1.11"><resources><asset id="r1" start="2/30s" name="A">)"
         R"(<media-rep src="file:///a.mov"/></asset></resources></fcpxml>)",
         1},
        {R"(<fcpxml version="1.11"><resources><asset id="r1" start="1/30s" name="A"/>)"
         R"(</resources></fcpxml>)",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        std::vector<std::string> differences;
        compare(original.root(), xml::Document::parse(c.written).root(), defaults, differences);
        EXPECT_EQ(differences.size(), c.differences);
    }
}

}  // namespace
