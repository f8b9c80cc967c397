// A parsed document's compact read-only tree against libxml2's own tree of the same text: the same
// nodes, names, attributes, texts, location paths and XML text, and the same errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "TreeComparison.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/xml/XmlNode.h"
#include "cutlane/xml/XmlWriter.h"

using namespace cutlane;
using namespace cutlane::xml;
using cutlane::test::parseOutcome;
using cutlane::test::treeDifferences;

namespace {

// Every sample document, valid against its DTD or not.
std::vector<std::filesystem::path> allSamples() {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(vistrel::test::fcpxmlSamplesDir())) {
        if (entry.path().extension() == ".fcpxml") out.push_back(entry.path());
    }
    return out;
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

TEST(ReadOnlyTreeTest, EverySampleGivesTheTreeOfLibxml2) {
    const auto samples = allSamples();
    EXPECT_GE(samples.size(), 20u);
    for (const auto& path : samples) {
        const std::string text = vistrel::test::readFile(path);
        for (const bool keep : {false, true}) {
            EXPECT_EQ(join(treeDifferences(text, keep)), "") << path.filename() << " keep: " << keep;
        }
    }
}

// The cases where the parser's events and libxml2's tree are furthest apart.
TEST(ReadOnlyTreeTest, CraftedDocumentsGiveTheTreeOfLibxml2) {
    const std::string longPrefix(120, 'p');
    const std::vector<std::string> documents = {
        // Character data in pieces: references, entities, long runs, CDATA joined only to CDATA.
        "<a>x &amp; y &#38; &lt;z&gt; &#x41;&#66;</a>",
        "<a>" + std::string(70000, 'x') + "<b/>" + std::string(5000, ' ') + "</a>",
        "<a><![CDATA[one]]><![CDATA[two]]> <![CDATA[three]]>text<![CDATA[]]> \n<![CDATA[" +
            std::string(400, 'c') + "]]></a>",
        "<a> <![CDATA[ ]]> <b> </b> x <!-- c --> <?pi data?> <?empty?> </a>",
        // White space before and after everything, inside and outside the root.
        "<!-- before -->\n<?pi before?>\n<a>\n  <b/>\n  <!--c-->\n  <c>  </c>\n  text  \n</a>\n<!-- after "
        "-->\n",
        // Attribute values: escapes, character references, white space, non-ASCII, empty.
        "<a v=\"x &amp; y\" w=\"&#38;&#38;\" x=\"&lt;&gt;&quot;&apos;\" y=\"tab\there\nline\" "
        "z=\"\xC3\xA9v\xC3\xA9nement\" e=\"\" c=\"&#x1F600;\"/>",
        // Namespaces: default, prefixed, undeclared prefix, undeclared default, redeclared, xml.
        "<a xmlns=\"urn:d\" xmlns:p=\"urn:p\"><b/><p:b p:at=\"1\" at=\"2\"/><b xmlns=\"\"/><b/>"
        "<p:c xmlns:p=\"urn:other\"/><p:c/><q:d/><q:d q:x=\"1\"/><e xml:lang=\"fr\"/></a>",
        "<r><" + longPrefix + ":x xmlns:" + longPrefix + "=\"urn:long\"/><" + longPrefix +
            ":x xmlns:" + longPrefix + "=\"urn:long\"/></r>",
        // Location paths: repeated names, text, comments and instructions among siblings.
        "<r><a/><b/><a/><!--1-->x<!--2--><?t 1?><?u?><?t 2?><c><a/></c><a><a/><a/></a></r>",
        // Entities declared nowhere that was read (the document names an external document type).
        "<!DOCTYPE a SYSTEM \"never-loaded.dtd\"><a>x &undeclared; y<b c=\"1 &other; 2\" d=\"&other;\"/>"
        "&only;</a>",
        // Attributes defaulted by the document type are not part of the element.
        "<!DOCTYPE a [<!ATTLIST a d CDATA \"default\" e CDATA #IMPLIED><!ATTLIST b f CDATA #FIXED \"x\">]>"
        "<a e=\"1\"><b/></a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xE9t\xE9</a>",
        // Names the comparison itself probes with, for a name and an attribute a node lacks.
        "<no-such-name no-such-attribute=\"1\"><no-such-name-not no-such-attribute-not=\"\"/></no-such-name>",
    };
    for (const auto& text : documents) {
        for (const bool keep : {false, true}) {
            EXPECT_EQ(join(treeDifferences(text, keep)), "") << text << " keep: " << keep;
        }
    }
}

// A deep document: its texts are compared at the root, the leaves and the small subtrees, which reads
// a few times its size, not its size times its depth.
TEST(ReadOnlyTreeTest, ComparingADeepDocumentReadsAFewTimesItsSize) {
    std::string text = "<fcpxml version=\"1.14\">";
    const int depth = 190;
    for (int level = 0; level < depth; ++level) {
        text += "<spine name=\"level " + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i) {
            text += "<gap offset=\"" + std::to_string(i) + "s\" duration=\"1s\">gap " + std::to_string(i) +
                    "</gap>\n";
        }
    }
    for (int level = 0; level < depth; ++level) text += "</spine>";
    text += "</fcpxml>";
    cutlane::test::TreeComparisonWork work;
    EXPECT_EQ(join(treeDifferences(text, false, &work)), "");
    EXPECT_GE(work.textBytes, 2 * text.size()) << "the whole text is compared";
    EXPECT_LE(work.textBytes, 10 * text.size());
}

TEST(ReadOnlyTreeTest, ErrorsAreTheErrorsOfLibxml2sTree) {
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    const std::vector<std::string> documents = {
        "<a>x & y</a>",
        "<a>\n<b c=\"1\" c=\"2\"/></a>",
        "<a><b></a>",
        "<a/><b/>",
        "",
        "   ",
        "<!-- only a comment -->",
        "<a>&nbsp;</a>",
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
        deep,
        "<a>\n\n  <b>\xFF</b></a>",
        "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<a><!-- \xE2\x94\x80\xE2\x94\x80 --></a>",
        "<a attr=\"" + std::string(20'000'000, 'v') + "\"/>",
    };
    for (const auto& text : documents) {
        const std::string readOnly = parseOutcome(text, false);
        EXPECT_NE(readOnly, "no error") << text.substr(0, 80);
        EXPECT_EQ(readOnly, parseOutcome(text, true)) << text.substr(0, 80);
    }
}

TEST(ReadOnlyTreeTest, NodesOfAParsedDocumentCannotBeChangedButCanBeCopied) {
    Document doc = Document::parse("<a x=\"1\"><b>text</b></a>");
    const Node root = doc.root();
    EXPECT_THROW(root.addAttribute("y", "2"), std::logic_error);
    EXPECT_THROW(root.appendChild(OwnedNode::text("more")), std::logic_error);
    EXPECT_EQ(root.xmlString(), "<a x=\"1\"><b>text</b></a>");
    // A copy is an ordinary detached node that can be changed and outlives the document.
    OwnedNode copy = OwnedNode::copyOf(root.firstChild());
    doc = Document();
    copy.view().addAttribute("c", "3");
    EXPECT_EQ(copy.view().xmlString(), "<b c=\"3\">text</b>");
    EXPECT_FALSE(copy.view().xpath());
    // A new root replaces the parsed one.
    Document replaced = Document::parse("<a/>");
    replaced.setRoot(OwnedNode::element("z"));
    EXPECT_FALSE(replaced.root().isReadOnly());
    EXPECT_EQ(replaced.root().xmlString(), "<z/>");
}

// The model read from a document is the same whichever tree it was read from (errors included).
TEST(ReadOnlyTreeTest, TheModelIsTheSameFromEitherTree) {
    for (const auto& path : allSamples()) {
        const std::string text = vistrel::test::readFile(path);
        std::string results[2];
        for (const bool editable : {false, true}) {
            try {
                ParseOptions options;
                options.editable = editable;
                const FCPXML model = FCPXML::fromDocument(Document::parse(text, options));
                results[editable] = model.toXMLString();
            } catch (const std::exception& e) {
                results[editable] = std::string("error: ") + e.what();
            }
        }
        EXPECT_EQ(results[0], results[1]) << path.filename();
    }
}

}  // namespace
