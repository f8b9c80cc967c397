// The XML facade: strict, safe parsing and the exact output of our serializer.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cutlane/model/ConformRate.h"
#include "cutlane/model/ImportOptions.h"
#include "cutlane/model/TimeMap.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/ExpectBuilders.h"
#include "cutlane/xml/XmlNode.h"
#include "cutlane/xml/XmlWriter.h"

using namespace cutlane;
using namespace cutlane::xml;

namespace {

std::string parseError(std::string_view text) {
    try {
        Document::parse(text);
    } catch (const ParseError& e) {
        return e.what();
    }
    return "no error";
}

TEST(XmlFacadeTest, RefusesDocumentsThatAreNotWellFormed) {
    const std::vector<std::string> bad = {
        "<a>x & y</a>",          // bare ampersand
        "<a>&nbsp;</a>",         // undefined entity
        "<a b=\"1\" b=\"2\"/>",  // duplicate attribute
        "<a><b></a>",            // mismatched tags
        "<a/><b/>",              // two roots
        "",                      // nothing
        "<a b=1/>",              // unquoted attribute
    };
    for (const auto& text : bad) EXPECT_NE(parseError(text), "no error") << text;
}

TEST(XmlFacadeTest, RefusesEntityDeclarationsBeforeExpandingThem) {
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;\">]>"
        "<a>&y;</a>";
    EXPECT_EQ(parseError(laughs).rfind("the document declares the entity \"x\"", 0), 0u)
        << parseError(laughs);
    const std::string external = "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>";
    EXPECT_NE(parseError(external), "no error");
    // A plain document type declaration, as FCPXML documents carry, is fine.
    Document doc = Document::parse("<?xml version=\"1.0\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.11\"/>");
    EXPECT_EQ(doc.doctypeName(), "fcpxml");
}

TEST(XmlFacadeTest, HostileNestingFailsCleanly) {
    std::string deep;
    const int depth = 100000;
    deep.reserve(depth * 7);
    for (int i = 0; i < depth; ++i) deep += "<a>";
    for (int i = 0; i < depth; ++i) deep += "</a>";
    EXPECT_EQ(parseError(deep), "element \"a\" is nested deeper than the limit of 200 levels");
    // Just within the limit is fine, and the tree can be written back.
    std::string ok;
    for (int i = 0; i < 200; ++i) ok += "<a>";
    for (int i = 0; i < 200; ++i) ok += "</a>";
    Document doc = Document::parse(ok);
    EXPECT_EQ(toXMLString(doc.root()).size(), 199u * 7 + 4);  // <a>…<a/>…</a>
}

// Bytes that do not fit the declared encoding fail with a ParseError, and nothing is printed to the
// host program's standard error.
TEST(XmlFacadeTest, EncodingFailuresAreErrorsAndPrintNothing) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<fcpxml version=\"1.13\">"
        "<!-- \xE2\x94\x80\xE2\x94\x80 --></fcpxml>";
    testing::internal::CaptureStderr();
    EXPECT_THROW(Document::parse(text), ParseError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlFacadeTest, KeepsCommentsAndDropsWhitespaceOnlyText) {
    Document doc = Document::parse("<a>\n  <b/>\n  <!-- c -->\n  <d> x </d>\t</a>");
    const auto children = doc.root().children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].name(), "b");
    EXPECT_TRUE(children[1].isComment());
    EXPECT_EQ(children[1].stringValue(), " c ");
    EXPECT_EQ(children[2].stringValue(), " x ");  // real text keeps its spaces
    EXPECT_EQ(toXMLString(doc.root()), "<a><b/><!-- c --><d> x </d></a>");
}

// White space is dropped wherever a text node ends (before a tag, an end tag, a comment, a processing
// instruction, a CDATA section), and only where the whole text node is white space.
TEST(XmlFacadeTest, DropsWhitespaceOnlyTextWhereverItEnds) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"<a> <b> </b> </a>", "<a><b/></a>"},
        {"<a>\n\t<!--c-->\n<?p d?>\n<![CDATA[ ]]>\r\n</a>", "<a><!--c--><?p d?><![CDATA[ ]]></a>"},
        {"<a> &amp; </a>", "<a> &amp; </a>"},
        {"<a>&#32; <b/></a>", "<a><b/></a>"},
        {"<a>  x<b/>  <b/>y  </a>", "<a>  x<b/><b/>y  </a>"},
        {"<a><b/> <![CDATA[x]]> </a>", "<a><b/><![CDATA[x]]></a>"},
        {"<!-- before --> <a> </a> <!-- after -->", "<a/>"},
        // CDATA sections with only white space between them become one.
        {"<a><![CDATA[one]]> <![CDATA[two]]>\n<![CDATA[three]]></a>", "<a><![CDATA[onetwothree]]></a>"},
    };
    for (const Case& c : cases) {
        for (const bool editable : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (editable ? " (libxml2's tree)" : ""));
            ParseOptions options;
            options.editable = editable;
            EXPECT_EQ(toXMLString(Document::parse(c.text, options).root()), c.written);
        }
    }
    // Kept on request.
    ParseOptions keep;
    keep.keepWhitespaceText = true;
    EXPECT_EQ(toXMLString(Document::parse("<a> <b> </b> </a>", keep).root()), "<a> <b> </b> </a>");
}

TEST(XmlFacadeTest, SerializerWritesExactlyWhatWasBuilt) {
    OwnedNode root = OwnedNode::element("clip");
    root.view().addAttribute("name", "A \"quoted\" <name> & co\tx\ny");
    root.view().addAttribute("duration", "1001/30000s");
    Node clip = root.view();
    clip.appendChild(OwnedNode::element("marker"));
    clip.appendChild(OwnedNode::text("1 < 2 & 3 > 2"));
    clip.appendChild(OwnedNode::comment(" note "));
    EXPECT_EQ(toXMLString(clip),
              "<clip name=\"A &quot;quoted&quot; &lt;name&gt; &amp; co&#9;x&#10;y\" duration=\"1001/30000s\">"
              "<marker/>1 &lt; 2 &amp; 3 &gt; 2<!-- note --></clip>");
    // What we write reads back to the same tree.
    Document doc = Document::parse(toXMLString(clip));
    EXPECT_EQ(doc.root().attribute("name"), "A \"quoted\" <name> & co\tx\ny");
    EXPECT_EQ(toXMLString(doc.root()), toXMLString(clip));
}

TEST(XmlFacadeTest, ControlCharactersAreLeftOutSoTheOutputStaysReadable) {
    // XML 1.0 cannot hold C0 controls other than tab, line feed and carriage return (not even as
    // references); a model text carrying one (a pasted title, a window name) must still give a file
    // that reads back.
    struct Case {
        std::string value;
        std::string attributeText;
        std::string contentText;
    };
    const std::vector<Case> cases = {
        {std::string("a\x01z"), "az", "az"},
        {std::string("bell\x07 esc\x1b[0m"), "bell esc[0m", "bell esc[0m"},
        {std::string("\x0b\x0c\x1f", 3), "", ""},
        {std::string("tab\tline\nreturn\r"), "tab&#9;line&#10;return&#13;", "tab\tline\nreturn&#13;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributeText);
        OwnedNode clip = OwnedNode::element("clip");
        clip.view().addAttribute("name", c.value);
        clip.view().appendChild(OwnedNode::text(c.value));
        const std::string text = toXMLString(clip.view());
        EXPECT_EQ(text, "<clip name=\"" + c.attributeText + "\">" + c.contentText + "</clip>");
        EXPECT_NO_THROW(Document::parse(text));
        // Written straight from the model, the same text.
        const ImportOption option{.key = c.value, .value = "v"};
        const std::string written = writeString(option, XMLContext{FCPXMLVersion::v1_11});
        EXPECT_EQ(written, "<option key=\"" + c.attributeText + "\" value=\"v\"/>");
        EXPECT_NO_THROW(Document::parse(written));
    }
}

TEST(XmlFacadeTest, CommentTextsSetInTheModelCannotEndTheCommentEarly) {
    // "--" may not stand inside a comment, nor "-" at its end: a blank goes between the hyphens.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" note ", "<!-- note -->"}, {"a--b", "<!--a- -b-->"},   {"x-", "<!--x- -->"},
        {"---", "<!--- - - -->"},    {"-a-b-", "<!---a-b- -->"}, {std::string("bell\x07"), "<!--bell-->"},
    };
    for (const auto& [value, expected] : cases) {
        OwnedNode root = OwnedNode::element("r");
        root.view().appendChild(OwnedNode::comment(value));
        const std::string text = toXMLString(root.view());
        EXPECT_EQ(text, "<r>" + expected + "</r>") << value;
        EXPECT_NO_THROW(Document::parse(text)) << value;
    }
}

TEST(XmlFacadeTest, PrettyOutputIndentsOnlyElementContent) {
    Document doc = Document::parse("<a><b><c/></b><t>text <i>in</i> line</t></a>");
    WriteOptions pretty;
    pretty.pretty = true;
    EXPECT_EQ(toXMLString(doc.root(), pretty),
              "<a>\n    <b>\n        <c/>\n    </b>\n    <t>text <i>in</i> line</t>\n</a>");
    Document built;
    built.setDoctype("fcpxml");
    built.setRoot(OwnedNode::copyOf(doc.root()));
    EXPECT_EQ(toXMLString(built),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!DOCTYPE fcpxml>\n"
              "<a><b><c/></b><t>text <i>in</i> line</t></a>\n");
}

TEST(XmlFacadeTest, NamesPathsAndAttributes) {
    Document doc =
        Document::parse("<r xmlns:p=\"urn:p\"><p:asset/><asset/><asset id=\"x\" p:id=\"y\"/><?pi data?></r>");
    const auto c = doc.root().children();
    EXPECT_EQ(c[0].name(), "p:asset");
    EXPECT_FALSE(c[0].isElementNamed("asset"));
    EXPECT_TRUE(c[0].isElementNamed("p:asset"));
    EXPECT_TRUE(c[1].isElementNamed("asset"));
    EXPECT_FALSE(c[1].isElementNamed("asse"));
    EXPECT_FALSE(c[1].isElementNamed("assets"));
    EXPECT_EQ(c[2].xpath(), "/r/asset[2]");
    EXPECT_EQ(c[2].attribute("id"), "x");
    EXPECT_EQ(c[2].attribute("p:id"), "y");
    EXPECT_FALSE(c[2].attribute("ID"));
    // Names are compared whole: no prefix or extension of a name matches it.
    EXPECT_FALSE(c[2].attribute("i"));
    EXPECT_FALSE(c[2].attribute("idx"));
    EXPECT_FALSE(c[2].attribute(std::string_view("id\0", 3)));
    EXPECT_FALSE(c[2].attribute(""));
    EXPECT_EQ(c[3].name(), "pi");
    EXPECT_EQ(toXMLString(c[3]), "<?pi data?>");
    OwnedNode detached = OwnedNode::element("x");
    EXPECT_FALSE(detached.view().xpath());
}

TEST(XmlFacadeTest, InnerMarkupRoundTrips) {
    Document doc = Document::parse("<n>a &lt; b<e k=\"v\"/><![CDATA[<raw>]]><!--c--></n>");
    const auto inner = contentXmlString(doc.root());
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, "a &lt; b<e k=\"v\"/><![CDATA[<raw>]]><!--c-->");
    OwnedNode fresh = OwnedNode::element("n");
    addPCDATA(fresh.view(), *inner);
    EXPECT_EQ(contentXmlString(fresh.view()), inner);
    EXPECT_FALSE(contentXmlString(OwnedNode::element("empty").view()));
    // Content that is not well-formed leaves the element unchanged.
    OwnedNode kept = OwnedNode::element("k");
    addText(kept.view(), "before");
    EXPECT_THROW(addPCDATA(kept.view(), "x & y"), ParseError);
    EXPECT_THROW(addPCDATA(kept.view(), "</x>"), ParseError);
    EXPECT_EQ(toXMLString(kept.view()), "<k>before</k>");
    addPCDATA(kept.view(), "");
    EXPECT_EQ(kept.view().childCount(), 1u);
}

std::string errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

TEST(XmlFacadeTest, ChildValueHelpers) {
    const XMLContext context{FCPXMLVersion::v1_11};
    Document none = Document::parse("<r/>");
    EXPECT_EQ(errorText([&] { childValue<ConformRate>(none.root(), context); }),
              "missing element of ConformRate");
    EXPECT_FALSE(childValue<ConformRate>(none.root(), context, std::nullopt));
    Document textOnly = Document::parse("<r>x<!--c--></r>");
    EXPECT_EQ(errorText([&] { childValue<ConformRate>(textOnly.root(), context); }),
              "minimum children with the name \"conform-rate\" is 1, but actually has 0");
    Document two = Document::parse("<r><conform-rate/><conform-rate srcFrameRate=\"24\"/></r>");
    EXPECT_EQ(errorText([&] { childValue<ConformRate>(two.root(), context); }),
              "invalid node '<conform-rate srcFrameRate=\"24\"/>' because expected 'conform-rate' at index 1 "
              "in /r");
    const auto all = childValues<ConformRate>(two.root(), context);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].srcFrameRate, FrameRate::fps24);
    Document other = Document::parse("<r><x/><conform-rate/></r>");
    EXPECT_EQ(errorText([&] { childValue<ConformRate>(other.root(), context); }),
              "invalid node '<x/>' because expected 'conform-rate' at index 0 in /r");
    // processChildren reports positions among all child nodes and the element's path.
    Document mixed = Document::parse("<r><!--c--><a/>t</r>");
    EXPECT_EQ(errorText([&] {
                  processChildren(mixed.root(), [](Expect<Node>& e) {
                      e.unlimited(
                          "a", [](const Node& n) { return n.isElementNamed("a"); },
                          [](const Node& n) { return isPlainComment(n); });
                  });
              }),
              "invalid node 't' because it wasn't expected at index 2 in /r");
    EXPECT_EQ(errorText([&] {
                  processChildren(none.root(), [](Expect<Node>& e) {
                      e.exactly(1, "b", [](const Node& n) { return n.isElementNamed("b"); });
                  });
              }),
              "minimum children with the name \"b\" is 1, but actually has 0");
}

}  // namespace

namespace {

TEST(XmlFacadeTest, TypedBuildersReadChildrenIntoPlainValues) {
    const XMLContext context{FCPXMLVersion::v1_11};
    Document doc = Document::parse(
        "<root><conform-rate srcFrameRate=\"24\"/><option key=\"a\" value=\"1\"/>"
        "<option key=\"b\" value=\"2\"/><timeMap/></root>");
    std::optional<ConformRate> rate;
    std::vector<ImportOption> options;
    std::optional<TimeMap> map;
    processChildren(doc.root(), [&](Expect<Node>& e) {
        expect::one(e, rate, context);
        expect::unlimited(e, options, context);
        expect::optional(e, map, context);
    });
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->srcFrameRate, FrameRate::fps24);
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[1].key, "b");
    EXPECT_TRUE(map);
    // Builders skip nothing: a comment is an unexpected node.
    Document commented = Document::parse("<root><!--c--><conform-rate/></root>");
    EXPECT_EQ(errorText([&] {
                  processChildren(commented.root(), [&](Expect<Node>& e) { expect::one(e, rate, context); });
              }),
              "invalid node '<!--c-->' because it wasn't expected at index 0 in /root");
    // By name.
    int seen = 0;
    processChildren(doc.root(), [&](Expect<Node>& e) {
        expect::elementsNamed(e, 1, 1, "conform-rate", [&](const Node&) { ++seen; });
        expect::elementsNamed(e, 0, noMaximum, "option", [&](const Node&) { ++seen; });
        expect::elementsNamed(e, 1, 1, "timeMap", [&](const Node&) { ++seen; });
    });
    EXPECT_EQ(seen, 4);
}

}  // namespace
