// Whole documents: the root's exact errors, its items and look-ups, writing for the document's own
// version or another, the support check, and every DTD-valid sample read whole, written back,
// accepted by xmllint against its version's DTD and read back equal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ElementTesting.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "cutlane/FCPXMLError.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/source/FCPXMLSource.h"

using namespace cutlane;

namespace cutlane {
void PrintTo(const FCPXML::Support& support, std::ostream* out) {
    *out << static_cast<int>(support.kind) << " \"" << support.text << "\" "
         << (support.version ? version::rawValue(*support.version) : "");
}
}  // namespace cutlane

namespace {

std::string documentErrorOf(std::string_view text) {
    try {
        FCPXML::fromXMLString(text);
    } catch (const FCPXMLError& error) {
        return error.what();
    }
    return "no error";
}

TEST(DocumentRootTest, RefusesMissingRootAndVersionsWithExactMessages) {
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<library/>", "missing root element"},
        {"<fcpxml/>", "invalid version: <nil>"},
        {"<fcpxml version=\"1.15\"/>", "invalid version: 1.15"},
        {"<fcpxml version=\"1.5\"/>", "invalid version: 1.5"},
        {"<fcpxml version=\"\"/>", "invalid version: "},
        {"<fcpxml version=\"1.10.0\"/>", "invalid version: 1.10.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(documentErrorOf(c.xml), c.message) << c.xml;
}

TEST(DocumentRootTest, RefusesContentOutOfOrderOrOfAnotherKind) {
    EXPECT_NE(documentErrorOf("<fcpxml version=\"1.14\"><resources/><import-options/></fcpxml>")
                  .find("it wasn't expected at index "),
              std::string::npos);
    EXPECT_NE(documentErrorOf("<fcpxml version=\"1.14\"><gap duration=\"1s\"/></fcpxml>").find("gap"),
              std::string::npos);
}

TEST(DocumentRootTest, EmptyRootReadsAndWritesBackWithTheVersionAlone) {
    const FCPXML root = FCPXML::fromXMLString("<fcpxml version=\"1.14\"/>");
    EXPECT_EQ(root.version, FCPXMLVersion::v1_14);
    EXPECT_FALSE(root.importOptions);
    EXPECT_FALSE(root.resources);
    ASSERT_TRUE(root.items);
    EXPECT_TRUE(root.items->empty());
    EXPECT_EQ(root.toXMLString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!DOCTYPE fcpxml>\n"
              "<fcpxml version=\"1.14\"/>\n");
}

TEST(DocumentRootTest, WritesForAnotherVersionWithoutChangingTheModel) {
    FCPXML root;
    root.version = FCPXMLVersion::v1_11;
    // A locator resource exists from 1.10 on.
    root.resources = Resources{};
    root.resources->items->push_back(ResourceItem(Locator{.id = ID("r1"), .url = "file:///a.mov"}));
    const std::string own = root.toXMLString();
    EXPECT_NE(own.find("<fcpxml version=\"1.11\"><resources><locator"), std::string::npos) << own;
    const std::string older = root.toXMLString(FCPXMLVersion::v1_9);
    EXPECT_NE(older.find("<fcpxml version=\"1.9\"><resources/></fcpxml>"), std::string::npos) << older;
    EXPECT_EQ(root.version, FCPXMLVersion::v1_11);
    EXPECT_EQ(FCPXML::fromXMLString(own), root);
}

TEST(DocumentRootTest, ItemsAndLookUps) {
    const FCPXML root = FCPXML::fromXMLString(
        "<fcpxml version=\"1.14\"><event name=\"A\"/><project name=\"p1\"><sequence format=\"r1\"><spine/>"
        "</sequence></project><event/><event name=\"b\"/><project name=\"p2\"><sequence format=\"r1\">"
        "<spine/></sequence></project></fcpxml>");
    ASSERT_NE(root.project(), nullptr);
    EXPECT_EQ(root.project()->name, "p1");
    EXPECT_EQ(root.library(), nullptr);
    const std::vector<Event> events = root.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "A");
    EXPECT_EQ(events[2].name, "b");
    EXPECT_EQ(root.event("a"), nullptr);  // letter case counts
    ASSERT_NE(root.event("b"), nullptr);
    EXPECT_EQ(root.event("b")->name, "b");
    EXPECT_NE(root.items->at(1).as<Project>(), nullptr);
    EXPECT_EQ(root.items->at(1).as<Event>(), nullptr);
}

TEST(DocumentRootTest, ReferencesResolveToTheResourceThroughTheDocument) {
    const FCPXML root = FCPXML::fromXMLString(
        "<fcpxml version=\"1.14\"><resources><format id=\"r1\" name=\"FFVideoFormat1080p25\"/>"
        "<effect id=\"r2\" name=\"E\" uid=\"u\"/></resources></fcpxml>");
    EXPECT_EQ(root.resource(IDREF<Format>(ID("r1"))).id, ID("r1"));
    EXPECT_EQ(root.resource(IDREF<Effect>(ID("r2"))).uid, "u");
    const auto missingText = [](const auto& document, auto ref) -> std::string {
        try {
            (void)document.resource(ref);
        } catch (const FCPXMLError& error) {
            return error.what();
        }
        return "no error";
    };
    const std::string expected = FCPXMLError::missingResource(ID("r1")).what();
    EXPECT_EQ(missingText(root, IDREF<Effect>(ID("r1"))), expected);      // of another kind
    EXPECT_EQ(missingText(FCPXML{}, IDREF<Format>(ID("r1"))), expected);  // no resources at all
}

TEST(DocumentRootTest, CraftedDocumentsFailCleanly) {
    // Entity declarations (billion laughs, external entities), nesting beyond the limit, a 20 MB attribute.
    const std::string laughs =
        "<!DOCTYPE fcpxml [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<fcpxml version=\"1.14\"><event name=\"&d;\"/></fcpxml>";
    std::string deep = "<fcpxml version=\"1.14\">";
    for (int i = 0; i < 300; ++i) deep += "<library>";
    std::string huge =
        "<fcpxml version=\"1.14\"><event name=\"" + std::string(20 << 20, 'x') + "\"/></fcpxml>";
    const std::string cases[] = {
        laughs,
        "<!DOCTYPE fcpxml [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><fcpxml version=\"1.14\">"
        "<event name=\"&e;\"/></fcpxml>",
        deep,
        huge,
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        try {
            const FCPXML document = FCPXML::fromXMLString(text);
            ADD_FAILURE() << "read: " << document.toXMLString().substr(0, 200);
        } catch (const std::exception& error) {
            EXPECT_STRNE(error.what(), "");
        }
    }
}

// ---- The support check ----

TEST(SupportCheckTest, AnswersFromTheFirstStartTag) {
    using S = FCPXML::Support;
    struct Case {
        const char* xml;
        S answer;
    };
    const Case cases[] = {
        {"<fcpxml version=\"1.11\">", S::supported(FCPXMLVersion::v1_11)},  // cut off after the start tag
        {"<fcpxml version=\"1.11\"><<<not xml", S::supported(FCPXMLVersion::v1_11)},
        {"<?xml version=\"1.0\"?><!-- c --><?pi x?><!DOCTYPE fcpxml>\n<fcpxml version=\"1.6\"/>",
         S::supported(FCPXMLVersion::v1_6)},
        {"<fcpxml version=\"1.5\"/>", S::unsupported("1.5")},
        {"<fcpxml version=\"1.10.0\"/>", S::unsupported("1.10.0")},
        {"<fcpxml/>", S::invalid("no version number specified")},
        {"<fcpxml name=\"x\"/>", S::invalid("no version number specified")},
        {"<library version=\"1.11\"/>", S::invalid("expected root element of 'fcpxml' but found 'library'")},
        {"<a:fcpxml xmlns:a=\"u\" version=\"1.11\"/>",
         S::invalid("expected root element of 'fcpxml' but found 'a:fcpxml'")},
        {"", S::invalid("invalid document")},
        {"just text", S::invalid("invalid document")},
        // An external entity is never loaded: the check answers from the start tag alone.
        {"<!DOCTYPE fcpxml [<!ENTITY e SYSTEM \"http://127.0.0.1:9/x\">]><fcpxml "
         "version=\"1.8\">&e;</fcpxml>",
         S::supported(FCPXMLVersion::v1_8)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FCPXML::checkSupportOfXMLString(c.xml), c.answer) << c.xml;
        EXPECT_EQ(FCPXML::checkSupportOfData(c.xml), c.answer) << c.xml;
    }
}

TEST(SupportCheckTest, FilesAreReadOnlyWhenReadable) {
    const vistrel::test::TempDir dir;
    const auto file = dir.write("a.fcpxml", "<fcpxml version=\"1.13\">" + std::string(100000, ' '));
    EXPECT_EQ(FCPXML::checkSupport(file), FCPXML::Support::supported(FCPXMLVersion::v1_13));
    EXPECT_EQ(FCPXML::checkSupport(dir / "missing.fcpxml"),
              FCPXML::Support::invalid("unable to read URL contents"));
    EXPECT_EQ(FCPXML::checkSupport(dir.path()), FCPXML::Support::invalid("unable to read URL contents"));
}

// ---- Real documents ----

TEST(SampleDocumentsRootTest, ValidSamplesReadWholeWriteBackValidAndReadBackEqual) {
    const auto files = test::sampleDocuments(true);
    ASSERT_GE(files.size(), 15u);
    const vistrel::test::TempDir dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = vistrel::test::readFile(file);
        const FCPXML::Support support = FCPXML::checkSupportOfData(text);
        ASSERT_EQ(support.kind, FCPXML::Support::Kind::supported);
        FCPXML document;
        ASSERT_NO_THROW(document = FCPXML::fromXMLString(text));
        EXPECT_EQ(document.version, *support.version);
        const std::string written = document.toXMLString();
        const auto out = dir.write(file.filename().string(), written);
        EXPECT_EQ(test::dtdErrorsOfFile(out, document.version), "");
        const FCPXML back = FCPXML::fromXMLString(written);
        EXPECT_EQ(back, document);
        EXPECT_EQ(std::hash<FCPXML>{}(back), std::hash<FCPXML>{}(document));
        EXPECT_EQ(back.toXMLString(), written);
        // Saved through a source (indented for people to read) it passes the DTD too.
        LocalFCPXMLFileSource::atPath(dir / ("saved-" + file.filename().string())).saveFCPXML(document);
        EXPECT_EQ(test::dtdErrorsOfFile(dir / ("saved-" + file.filename().string()), document.version), "");
        // The newest version holds everything older ones do.
        const auto newest =
            dir.write("newest-" + file.filename().string(), document.toXMLString(FCPXMLVersion::v1_14));
        EXPECT_EQ(test::dtdErrorsOfFile(newest, FCPXMLVersion::v1_14), "");
        // One version older: what that version lacks is left out, the rest must satisfy its DTD.
        if (document.version != FCPXMLVersion::v1_6) {
            const auto older = static_cast<FCPXMLVersion>(static_cast<int>(document.version) - 1);
            const auto olderFile =
                dir.write("older-" + file.filename().string(), document.toXMLString(older));
            EXPECT_EQ(test::dtdErrorsOfFile(olderFile, older), "");
        }
    }
}

TEST(SampleDocumentsRootTest, InvalidSamplesGiveAClearErrorOrRead) {
    // Each sample that breaks its DTD, and what reading it must do: fail with exactly this error, or
    // read (what the reader does not check) and then write back a document valid for its version.
    struct Expected {
        std::string file;
        std::string error;  // empty: it reads
    };
    const std::vector<Expected> expected = {
        // A 1.11 asset naming its file by the 1.8 "src" attribute instead of a "media-rep".
        {"DareDev256__fcpxml-mcp-server__sample.fcpxml",
         "unexpected failure: minimum children with the name \"media-rep\" is 1, but actually has 0"},
        // A template whose placeholders were never filled in: text among the resources.
        {"andrewarrow__fcpxml-cutlass__top5.fcpxml",
         "unexpected failure: invalid node '\n        {{range $index, $video := .Videos}}\n        ' because "
         "it "
         "wasn't expected at index 9 in /fcpxml/resources"},
        // A gap without its required duration.
        {"bouxin__fcpxml-creator__template.fcpxml",
         "unexpected failure: unitialized Time attribute named \"duration\""},
    };
    std::vector<std::string> listed;
    for (const auto& e : expected) listed.push_back(e.file);
    std::vector<std::string> samples;
    for (const auto& file : test::sampleDocuments(false)) samples.push_back(file.filename().string());
    ASSERT_EQ(samples, listed) << "every invalid sample has its expectation";

    const vistrel::test::TempDir dir;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        const std::string text = vistrel::test::readFile(vistrel::test::fcpxmlSamplesDir() / e.file);
        FCPXML document;
        EXPECT_EQ(test::errorOf([&] { document = FCPXML::fromXMLString(text); }),
                  e.error.empty() ? "no error" : e.error);
        if (!e.error.empty()) continue;
        const auto out = dir.write(e.file, document.toXMLString());
        EXPECT_EQ(test::dtdErrorsOfFile(out, document.version), "");
    }
}

}  // namespace
