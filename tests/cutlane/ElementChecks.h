#pragma once

// Shared checks for element-type tests: reading an element from XML text, writing it back, the text of
// a thrown error, and validating written XML against Apple's DTD of a version with xmllint.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Mapping.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane::test {

inline std::vector<FCPXMLVersion> versions(AvailabilityRange range = AvailabilityRange::allVersions()) {
    std::vector<FCPXMLVersion> out;
    for (FCPXMLVersion v : range) out.push_back(v);
    return out;
}

inline std::string versionText(FCPXMLVersion v) { return std::string(rawValue(v)); }

template <class T>
T readXML(std::string_view text, FCPXMLVersion version = FCPXMLVersion::v1_14,
          const xml::ParseOptions& options = {}) {
    const xml::Document doc = xml::Document::parse(text, options);
    return xml::read<T>(doc.root(), XMLContext{version});
}

template <class T>
std::string writeXML(const T& value, FCPXMLVersion version = FCPXMLVersion::v1_14) {
    return xml::writeString(value, XMLContext{version});
}

// The description of what `f` throws, or "no error".
template <class F>
std::string errorText(F&& f) {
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
    for (const auto& c : cases) EXPECT_EQ(errorText(c.run), c.error) << c.name;
}

// The text a reader failure inside a child arrives as.
inline std::string unexpected(const std::string& inner) { return "unexpected failure: " + inner; }

// A written value round-trips: reading the text back gives an equal value with an equal hash, and
// writing that again gives the same text.
template <class T>
void expectRoundTrip(const T& value, FCPXMLVersion version) {
    SCOPED_TRACE("version " + versionText(version));
    const std::string text = writeXML(value, version);
    ASSERT_FALSE(text.empty());
    const T back = readXML<T>(text, version);
    EXPECT_EQ(writeXML(back, version), text);
    EXPECT_TRUE(back == value) << text;
    EXPECT_EQ(std::hash<T>{}(back), std::hash<T>{}(value)) << text;
}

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

// Resources that envelopes and fragments may refer to: an effect "env-effect", a format "env-format", a
// media "env-media" and (from 1.10) a locator "env-locator".
inline std::string envelopeResources(FCPXMLVersion version, const std::string& more = {}) {
    std::string out = R"(<resources><format id="env-format"/><effect id="env-effect" uid="u"/>)";
    out += R"(<media id="env-media"><multicam format="env-format"/></media>)";
    if (AvailabilityRange::from(FCPXMLVersion::v1_10).contains(version)) {
        out += R"(<locator id="env-locator" url="file:///tmp/x"/>)";
    }
    return out + more + "</resources>";
}

// xmllint's complaints about a document of `version` whose event holds `eventContent` (empty when the
// document is valid against the DTD of that version).
inline std::string dtdErrors(const std::string& eventContent, FCPXMLVersion version,
                             const std::string& moreResources = {}) {
    const vistrel::test::TempDir dir;
    const std::string document = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                 "\n<fcpxml version=\"" +
                                 versionText(version) + "\">" + envelopeResources(version, moreResources) +
                                 "<event>" + eventContent + "</event></fcpxml>\n";
    const auto file = dir.write("doc.fcpxml", document);
    const std::string dtd = vistrel::test::fcpxmlDtd(versionText(version)).string();
    const std::string output = runCommand("xmllint --noout --dtdvalid '" + dtd + "' '" + file.string() + "'");
    return output.empty() ? output : output + "\nin: " + document;
}

// The same with `content` as the children of a clip in the event.
inline std::string dtdErrorsInClip(const std::string& content, FCPXMLVersion version) {
    return dtdErrors(R"(<clip duration="1s">)" + content + "</clip>", version);
}

// Where a written element goes in a valid document: the event content around it.
using Placement = std::string (*)(const std::string& element);
inline std::string inClip(const std::string& element) {
    return R"(<clip duration="1s">)" + element + "</clip>";
}

// A fully populated value written for every version of `range` reads back equal and is valid against
// that version's DTD where `place` puts it; for the versions outside the range nothing is written.
template <class T>
void expectEveryVersion(const T& value, AvailabilityRange range, Placement place) {
    for (FCPXMLVersion v : versions()) {
        if (!range.contains(v)) {
            EXPECT_EQ(writeXML(value, v), "") << versionText(v);
            continue;
        }
        expectRoundTrip(value, v);
        EXPECT_EQ(dtdErrors(place(writeXML(value, v)), v), "");
    }
}

}  // namespace cutlane::test
