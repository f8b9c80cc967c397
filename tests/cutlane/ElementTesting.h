#pragma once

// Helpers of the Cutlane tests: reading and writing a value at a version (writing both as a tree and
// straight to text, which must agree), round trips over versions, the text of a thrown error, the
// violations a content rule reports, checking documents against Apple's DTD of a version with
// xmllint, and the real sample documents.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "cutlane/model/ContentRule.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/model/Time.h"
#include "cutlane/xml/Mapping.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane::test {

// ---- Versions ----

inline std::vector<FCPXMLVersion> versions(AvailabilityRange range = AvailabilityRange::allVersions()) {
    std::vector<FCPXMLVersion> out;
    for (FCPXMLVersion v : range) out.push_back(v);
    return out;
}

// Every version this library knows.
inline const AvailabilityRange everyVersion = AvailabilityRange::allVersions();

inline std::string versionText(FCPXMLVersion v) { return std::string(version::rawValue(v)); }

// ---- Reading and writing ----

template <class T>
T readText(std::string_view text, FCPXMLVersion v = FCPXMLVersion::v1_14,
           const xml::ParseOptions& options = {}) {
    const xml::Document doc = xml::Document::parse(text, options);
    return xml::read<T>(doc.root(), XMLContext{v});
}

// The value's text for the version, "" when it is left out of that version. Written both as a tree and
// straight to text: the two must agree.
template <class T>
std::string writeText(const T& value, FCPXMLVersion v = FCPXMLVersion::v1_14) {
    const std::string text = xml::writeString(value, XMLContext{v});
    xml::OwnedNode node = xml::write(value, XMLContext{v});
    EXPECT_EQ(node ? node.view().xmlString() : "", text) << "written as a tree and as text";
    return text;
}

// Writes an embedded group into an element of its own, as its embedding element would.
template <class G>
std::string writeGroup(const G& group, FCPXMLVersion version) {
    xml::OwnedNode holder = xml::OwnedNode::element("holder");
    xml::prepare(holder.view(), group, XMLContext{version});
    return holder.view().xmlString();
}

// ---- Errors ----

// The description of what `f` throws, or "no error".
inline std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// A failing call and the exact text of its error.
struct ErrorCase {
    std::string name;
    std::function<void()> run;
    std::string error;
};

inline void expectErrors(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.run), c.error) << c.name;
}

// The violations a content rule reports, as (context, required, actual).
using Violations = std::vector<std::tuple<std::string, std::string, std::string>>;

template <class T>
Violations violationsOf(const T& value, const std::string& path = "self") {
    Violations out;
    value.checkContent(path, [&](std::string context, std::string required, std::string actual) {
        out.emplace_back(std::move(context), std::move(required), std::move(actual));
    });
    return out;
}

// ---- Round trips ----

// A written value round-trips at one version: reading the text back gives an equal value with an
// equal hash, and writing that again gives the same text.
template <class T>
void expectRoundTrip(const T& value, FCPXMLVersion v) {
    SCOPED_TRACE("version " + versionText(v));
    const std::string text = writeText(value, v);
    ASSERT_FALSE(text.empty());
    const T back = readText<T>(text, v);
    EXPECT_EQ(writeText(back, v), text);
    EXPECT_TRUE(back == value) << text;
    EXPECT_EQ(std::hash<T>{}(back), std::hash<T>{}(value)) << text;
}

// Writes `full` for every version and reads it back: where the type exists (`range`), the value read
// equals `restricted(full, version)` (what of `full` that version can hold) and writing it again gives
// the same text; elsewhere nothing is written.
template <class T, class Restrict>
void expectRoundTrips(const T& full, Restrict restricted,
                      AvailabilityRange range = AvailabilityRange::allVersions()) {
    for (const FCPXMLVersion v : version::allCases()) {
        SCOPED_TRACE("version " + versionText(v));
        const std::string text = writeText(full, v);
        if (!range.contains(v)) {
            EXPECT_EQ(text, "");
            continue;
        }
        ASSERT_FALSE(text.empty());
        const T back = readText<T>(text, v);
        EXPECT_EQ(back, restricted(full, v)) << text;
        EXPECT_EQ(std::hash<T>{}(back), std::hash<T>{}(restricted(full, v)));
        EXPECT_EQ(writeText(back, v), text);
    }
}

// Writes the value for every version of `range`, reads each text back for that version and checks
// that writing the result gives the same text again; for the last version the value read back must
// equal the value (every field exists there). Returns the texts ("" where left out), in version order.
template <class T>
std::vector<std::string> roundTrip(const T& value,
                                   AvailabilityRange range = AvailabilityRange::allVersions()) {
    std::vector<std::string> texts;
    for (FCPXMLVersion v : range) {
        SCOPED_TRACE(versionText(v));
        const std::string text = writeText(value, v);
        texts.push_back(text);
        if (text.empty()) continue;
        const T back = readText<T>(text, v);
        EXPECT_EQ(writeText(back, v), text);
        if (v == range.upper()) {
            EXPECT_TRUE(back == value) << text;
            EXPECT_EQ(std::hash<T>{}(back), std::hash<T>{}(value));
        }
    }
    return texts;
}

// ---- Apple's DTDs ----

inline std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "cannot run: " + command;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    if (::pclose(pipe) != 0 && output.empty()) output = "failed: " + command;
    return output;
}

// xmllint's complaints about the file against the DTD of `v` (never fetching anything); empty when it
// is valid.
inline std::string dtdErrorsOfFile(const std::filesystem::path& file, FCPXMLVersion v) {
    return runCommand("xmllint --noout --nonet --dtdvalid '" +
                      vistrel::test::fcpxmlDtd(versionText(v)).string() + "' '" + file.string() + "'");
}

// A minimal document around written elements. Its resources hold a format "frameFormat" (which the
// frame's sequence uses), a format "env-format", an effect "env-effect", a media "env-media" and (from
// 1.10) a locator "env-locator" that fragments may refer to, then `resources`; its library's event
// holds `eventItems` before a project whose spine holds `spine`.
struct DtdFrame {
    std::string resources{};
    std::string eventItems{};
    std::string spine{};
};

inline std::string frameDocument(FCPXMLVersion v, const DtdFrame& frame) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"" + versionText(v) +
                      "\"><resources><format id=\"frameFormat\" name=\"FFVideoFormat1080p25\"/>"
                      "<format id=\"env-format\"/><effect id=\"env-effect\" uid=\"u\"/>"
                      "<media id=\"env-media\"><multicam format=\"env-format\"/></media>";
    if (AvailabilityRange::from(FCPXMLVersion::v1_10).contains(v)) {
        out += "<locator id=\"env-locator\" url=\"file:///tmp/x\"/>";
    }
    return out + frame.resources + "</resources><library><event name=\"e\">" + frame.eventItems +
           "<project name=\"p\"><sequence format=\"frameFormat\"><spine>" + frame.spine +
           "</spine></sequence></project></event></library></fcpxml>\n";
}

// xmllint's complaints about the framed document against the DTD of `v`, followed by the document;
// empty when it is valid.
inline std::string dtdErrors(FCPXMLVersion v, const DtdFrame& frame) {
    const vistrel::test::TempDir dir;
    const std::string document = frameDocument(v, frame);
    const std::string output = dtdErrorsOfFile(dir.write("document.fcpxml", document), v);
    return output.empty() ? output : output + "\nin: " + document;
}

// Where a written element goes in a valid document: the event items around it.
using Placement = std::string (*)(const std::string& element);
inline std::string inClip(const std::string& element) {
    return R"(<clip duration="1s">)" + element + "</clip>";
}
// An element that an audio channel source holds, in a clip.
inline std::string inChannelSource(const std::string& element) {
    return inClip("<audio-channel-source srcCh=\"1\">" + element + "</audio-channel-source>");
}

// A fully populated value written for every version of `range` reads back equal and is valid against
// that version's DTD where `place` puts it; for the versions outside the range nothing is written.
template <class T>
void expectEveryVersion(const T& value, AvailabilityRange range, Placement place) {
    for (FCPXMLVersion v : versions()) {
        if (!range.contains(v)) {
            EXPECT_EQ(writeText(value, v), "") << versionText(v);
            continue;
        }
        expectRoundTrip(value, v);
        EXPECT_EQ(dtdErrors(v, {.eventItems = place(writeText(value, v))}), "");
    }
}

// ---- Real documents ----

// Attribute values a written document keeps: the same text, or the same time (times are written as
// reduced fractions, "100/3000s" as "1/30s").
inline bool sameValue(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const auto ta = Time::fromAttributeValue(a);
    const auto tb = Time::fromAttributeValue(b);
    return ta && tb && *ta == *tb;
}

// The sample documents that SOURCES.md marks as valid (or not valid) against the DTD of their version,
// sorted by name.
inline std::vector<std::filesystem::path> sampleDocuments(bool dtdValid) {
    const auto dir = vistrel::test::fcpxmlSamplesDir();
    std::istringstream sources(vistrel::test::readFile(dir / "SOURCES.md"));
    std::vector<std::filesystem::path> out;
    for (std::string line; std::getline(sources, line);) {
        if (!line.starts_with("| ") || line.find(".fcpxml | ") == std::string::npos) continue;
        if ((line.find("| yes |") != std::string::npos) == dtdValid)
            out.push_back(dir / line.substr(2, line.find(" |") - 2));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace cutlane::test
