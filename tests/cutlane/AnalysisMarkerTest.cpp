// Analysis markers and their two kinds of finding, shot types and stabilisation types.

#include <gtest/gtest.h>

#include <string>

#include "ElementChecks.h"
#include "cutlane/model/ShotType.h"
#include "cutlane/model/StabilizationType.h"

using namespace cutlane;
using test::readXML;
using test::writeXML;

namespace {

TEST(AnalysisMarkerTest, KindsReadAndWriteTheirCaseText) {
    for (auto value : allCases<ShotType::Value>()) {
        const ShotType shot = value;
        const std::string xml = "<shot-type value=\"" + std::string(rawValue(value)) + "\"/>";
        for (FCPXMLVersion v : test::versions()) {
            EXPECT_EQ(writeXML(shot, v), xml);
            EXPECT_EQ(readXML<ShotType>(xml, v), shot);
        }
    }
    const StabilizationType shake = StabilizationType::excessiveShake;
    EXPECT_EQ(writeXML(shake), "<stabilization-type value=\"excessiveShake\"/>");
    EXPECT_EQ(readXML<StabilizationType>("<stabilization-type value=\"excessiveShake\"/>"), shake);
    EXPECT_NE(xml::hashValue(ShotType(ShotType::closeUp)), xml::hashValue(ShotType(ShotType::group)));
}

TEST(AnalysisMarkerTest, KindErrors) {
    EXPECT_EQ(test::errorText([] { readXML<ShotType>("<shot-type/>"); }),
              "missing attribute named \"value\"");
    EXPECT_EQ(test::errorText([] { readXML<ShotType>("<shot-type value=\"CloseUp\"/>"); }),
              "invalid attribute named \"value\" with value of \"CloseUp\"");
    EXPECT_EQ(test::errorText([] { readXML<StabilizationType>("<stabilization-type value=\"shake\"/>"); }),
              "invalid attribute named \"value\" with value of \"shake\"");
    EXPECT_EQ(
        test::errorText([] { readXML<ShotType>("<stabilization-type value=\"excessiveShake\"/>"); }),
        "invalid element with name \"stabilization-type\" because it does not match this type: ShotType");
}

}  // namespace
