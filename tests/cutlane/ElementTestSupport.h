#pragma once

// Helpers of the video, effect and library element tests: reading a text as one element, writing an
// element both ways (as a tree and straight to text, which must agree), the text of the error a call
// throws, the violations a content rule reports and round trips over a range of versions.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cutlane/model/ContentRule.h"
#include "cutlane/model/FCPXMLVersion.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane::videotest {

inline constexpr std::array<FCPXMLVersion, 9> kAllVersions = version::allCases();

inline XMLContext at(FCPXMLVersion version) { return XMLContext{version}; }

template <class T>
T readText(std::string_view text, FCPXMLVersion version = FCPXMLVersion::v1_14) {
    xml::Document doc = xml::Document::parse(text);
    return xml::read<T>(doc.root(), at(version));
}

// The element's text for the version, or "<nothing>" when it is left out of that version.
template <class T>
std::string writeText(const T& value, FCPXMLVersion version = FCPXMLVersion::v1_14) {
    xml::OwnedNode node = xml::write(value, at(version));
    const std::string text = node ? node.view().xmlString() : "<nothing>";
    const std::string streamed = xml::writeString(value, at(version));
    EXPECT_EQ(streamed.empty() ? "<nothing>" : streamed, text);
    return text;
}

inline std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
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

// Writes the value for every version in `versions`, reads each text back for that version and checks
// that writing the result gives the same text again; for the last version the value read back must
// equal the value (every field exists there). Returns the texts, in version order.
template <class T>
std::vector<std::string> roundTrip(const T& value,
                                   AvailabilityRange versions = AvailabilityRange::allVersions()) {
    std::vector<std::string> texts;
    for (FCPXMLVersion version : versions) {
        SCOPED_TRACE(std::string(version::rawValue(version)));
        const std::string text = xml::writeString(value, at(version));
        texts.push_back(text);
        if (text.empty()) continue;
        const T back = readText<T>(text, version);
        EXPECT_EQ(xml::writeString(back, at(version)), text);
        if (version == versions.upper()) {
            EXPECT_TRUE(back == value) << text;
            EXPECT_EQ(std::hash<T>{}(back), std::hash<T>{}(value));
        }
    }
    return texts;
}

}  // namespace cutlane::videotest
