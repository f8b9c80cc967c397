// Notes and bookmarks: elements whose content is kept as XML text, byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ElementTesting.h"
#include "cutlane/model/Bookmark.h"
#include "cutlane/model/Locator.h"
#include "cutlane/model/Note.h"

using namespace cutlane;
using test::readText;
using test::writeText;

namespace {

TEST(NoteTest, InnerXmlRoundTripsByteForByteInEveryVersion) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<note/>", ""},
        {"<note></note>", ""},
        {"<note>plain words</note>", "plain words"},
        {"<note>Tom &amp; Jerry &lt;3 &gt; 2</note>", "Tom &amp; Jerry &lt;3 &gt; 2"},
        {"<note>a<!-- kept --> b</note>", "a<!-- kept --> b"},
        {"<note>see <b>this</b> and <i x=\"1\">that</i>!</note>", "see <b>this</b> and <i x=\"1\">that</i>!"},
        {"<note>caf\xC3\xA9 \"quoted\" 'single'</note>", "caf\xC3\xA9 \"quoted\" 'single'"},
        {"<note>&#65;&#x42;</note>", "AB"},
    };
    for (const auto& [xml, value] : cases) {
        SCOPED_TRACE(xml);
        for (FCPXMLVersion v : test::versions()) {
            const Note note = readText<Note>(xml, v);
            EXPECT_EQ(note.value, value);
            EXPECT_EQ(readText<Note>(writeText(note, v), v), note);
        }
        const Note note = readText<Note>(xml);
        EXPECT_EQ(writeText(note), value.empty() ? "<note/>" : "<note>" + value + "</note>");
    }
}

TEST(NoteTest, WhiteSpaceBetweenMarkupIsKeptWhenTheDocumentKeepsIt) {
    xml::ParseOptions keep;
    keep.keepWhitespaceText = true;
    const Note note = readText<Note>("<note><b>a</b> <i>b</i>\n</note>", FCPXMLVersion::v1_11, keep);
    EXPECT_EQ(note.value, "<b>a</b> <i>b</i>\n");
    EXPECT_EQ(writeText(note), "<note><b>a</b> <i>b</i>\n</note>");
}

TEST(NoteTest, MalformedContentFailsToWriteAndOtherElementsFailToRead) {
    for (const std::string bad : {"Tom & Jerry", "a < b", "<b>open", "x</x>y"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(writeText(Note(bad)), xml::ParseError);
    }
    EXPECT_EQ(test::errorOf([] { readText<Note>("<notes>x</notes>"); }),
              "invalid element with name \"notes\" because it does not match this type: Note");
    // Attributes of the element are not part of the note.
    EXPECT_EQ(readText<Note>("<note lang=\"en\">hi</note>").value, "hi");
    EXPECT_EQ(Note("a"), Note("a"));
    EXPECT_NE(Note("a"), Note("a "));
}

TEST(BookmarkTest, TextRoundTripsAsXmlContent) {
    const Bookmark bookmark = readText<Bookmark>("<bookmark>Ym9vaw==</bookmark>");
    EXPECT_EQ(bookmark.encodedValue, "Ym9vaw==");
    EXPECT_EQ(writeText(bookmark), "<bookmark>Ym9vaw==</bookmark>");
    const Bookmark entity = readText<Bookmark>("<bookmark>a&amp;b</bookmark>");
    EXPECT_EQ(entity.encodedValue, "a&amp;b");
    EXPECT_EQ(writeText(entity), "<bookmark>a&amp;b</bookmark>");
    EXPECT_EQ(readText<Bookmark>("<bookmark/>").encodedValue, "");
    EXPECT_THROW(writeText(Bookmark("a<b")), xml::ParseError);
}

TEST(BookmarkTest, StrictBase64AndNoMadeUpResolution) {
    struct Case {
        std::string text;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    const std::vector<Case> cases = {
        {"", std::vector<std::uint8_t>{}},
        {"Ym9vaw==", std::vector<std::uint8_t>{'b', 'o', 'o', 'k'}},
        {"Ym9va3M=", std::vector<std::uint8_t>{'b', 'o', 'o', 'k', 's'}},
        {"AP8A", std::vector<std::uint8_t>{0x00, 0xFF, 0x00}},
        {"+/+/", std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}},
        {"Ym9v\naw==", std::nullopt},
        {"Ym9vaw", std::nullopt},
        {" Ym9vaw==", std::nullopt},
        {"Ym9v=w==", std::nullopt},
        {"Ym9vaw=", std::nullopt},
        {"-_-_", std::nullopt},
        {"Y===", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Bookmark bookmark(c.text);
        EXPECT_EQ(bookmark.data(), c.bytes);
        if (c.bytes) {
            EXPECT_THROW(bookmark.resourceURL(), BookmarkResolutionError);
            EXPECT_THROW(bookmark.resourceURL("file:///Users/"), BookmarkResolutionError);
        } else {
            EXPECT_EQ(bookmark.resourceURL(), std::nullopt);
        }
    }
}

}  // namespace

namespace {

TEST(LocatorTest, RoundTripsWithAndWithoutBookmark) {
    const Locator locator{
        .id = ID("loc1"), .url = "file:///Volumes/Media/a%20b.mov", .bookmark = Bookmark("Ym9vaw==")};
    for (FCPXMLVersion v : test::versions()) {
        if (v < FCPXMLVersion::v1_10) {
            EXPECT_EQ(writeText(locator, v), "");
            continue;
        }
        test::expectRoundTrip(locator, v);
        EXPECT_EQ(test::dtdErrors(v, {.resources = writeText(locator, v)}), "");
    }
    EXPECT_EQ(writeText(Locator{.id = ID("l"), .url = "u"}), "<locator id=\"l\" url=\"u\"/>");
    EXPECT_EQ(writeText(locator),
              "<locator id=\"loc1\" "
              "url=\"file:///Volumes/Media/a%20b.mov\"><bookmark>Ym9vaw==</bookmark></locator>");
    EXPECT_EQ(test::errorOf([] { readText<Locator>("<locator id=\"l\"/>"); }),
              "unitialized String attribute named \"url\"");
    EXPECT_EQ(test::errorOf([] { readText<Locator>("<locator url=\"u\"/>"); }),
              "unitialized ID attribute named \"id\"");
    EXPECT_EQ(test::errorOf([] { writeText(Locator{.url = "u"}); }),
              "invalid attribute named \"id\" with value of <nil>");
}

}  // namespace
