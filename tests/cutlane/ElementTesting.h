#pragma once

// Helpers of the element tests: error texts, reading and writing at a version, round trips at every
// version, and checking written elements against Apple's DTD of that version with xmllint.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Mapping.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane::test {

inline std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

inline std::string versionName(FCPXMLVersion v) { return std::string(version::rawValue(v)); }

template <class T>
T readText(std::string_view text, FCPXMLVersion v) {
    const xml::Document doc = xml::Document::parse(text);
    return xml::read<T>(doc.root(), XMLContext{v});
}

template <class T>
std::string writeText(const T& value, FCPXMLVersion v) {
    return xml::writeString(value, XMLContext{v});
}

// Writes `full` for every version and reads it back: where the type exists (`range`), the value read
// equals `restricted(full, version)` (what of `full` that version can hold) and writing it again gives
// the same text; elsewhere nothing is written.
template <class T, class Restrict>
void expectRoundTrips(const T& full, Restrict restricted,
                      AvailabilityRange range = AvailabilityRange::allVersions()) {
    for (const FCPXMLVersion v : version::allCases()) {
        SCOPED_TRACE("version " + versionName(v));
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

// A minimal document around written elements: resources (after a format "frameFormat" that the frame's
// sequence uses), items of the event before the project, and the project's spine.
struct DtdFrame {
    std::string resources{};
    std::string eventItems{};
    std::string spine{};
};

inline std::string frameDocument(FCPXMLVersion v, const DtdFrame& frame) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"" + versionName(v) +
           "\"><resources><format id=\"frameFormat\" name=\"FFVideoFormat1080p25\"/>" + frame.resources +
           "</resources><library><event name=\"e\">" + frame.eventItems +
           "<project name=\"p\"><sequence format=\"frameFormat\"><spine>" + frame.spine +
           "</spine></sequence></project></event></library></fcpxml>\n";
}

// xmllint's complaints about the framed document against the DTD of `v`; empty when it is valid.
inline std::string dtdErrors(FCPXMLVersion v, const DtdFrame& frame) {
    const vistrel::test::TempDir dir;
    const auto file = dir.write("document.fcpxml", frameDocument(v, frame));
    const std::string command = "xmllint --noout --dtdvalid '" +
                                vistrel::test::fcpxmlDtd(version::rawValue(v)).string() + "' '" +
                                file.string() + "' 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        if (::pclose(pipe) == 0 && out.empty()) return {};
        if (out.empty()) out = "xmllint failed";
    } else {
        out = "xmllint could not be started";
    }
    return out + "\n" + frameDocument(v, frame);
}

}  // namespace cutlane::test
