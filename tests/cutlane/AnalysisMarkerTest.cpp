// Analysis markers and their two kinds of finding, shot types and stabilisation types.

#include <gtest/gtest.h>

#include <string>

#include "ElementTesting.h"
#include "cutlane/model/ShotType.h"
#include "cutlane/model/StabilizationType.h"

using namespace cutlane;
using test::readText;
using test::writeText;

namespace {

TEST(AnalysisMarkerTest, KindsReadAndWriteTheirCaseText) {
    for (auto value : allCases<ShotType::Value>()) {
        const ShotType shot = value;
        const std::string xml = "<shot-type value=\"" + std::string(rawValue(value)) + "\"/>";
        for (FCPXMLVersion v : test::versions()) {
            EXPECT_EQ(writeText(shot, v), xml);
            EXPECT_EQ(readText<ShotType>(xml, v), shot);
        }
    }
    const StabilizationType shake = StabilizationType::excessiveShake;
    EXPECT_EQ(writeText(shake), "<stabilization-type value=\"excessiveShake\"/>");
    EXPECT_EQ(readText<StabilizationType>("<stabilization-type value=\"excessiveShake\"/>"), shake);
    EXPECT_NE(xml::hashValue(ShotType(ShotType::closeUp)), xml::hashValue(ShotType(ShotType::group)));
}

TEST(AnalysisMarkerTest, KindErrors) {
    EXPECT_EQ(test::errorOf([] { readText<ShotType>("<shot-type/>"); }), "missing attribute named \"value\"");
    EXPECT_EQ(test::errorOf([] { readText<ShotType>("<shot-type value=\"CloseUp\"/>"); }),
              "invalid attribute named \"value\" with value of \"CloseUp\"");
    EXPECT_EQ(test::errorOf([] { readText<StabilizationType>("<stabilization-type value=\"shake\"/>"); }),
              "invalid attribute named \"value\" with value of \"shake\"");
    EXPECT_EQ(
        test::errorOf([] { readText<ShotType>("<stabilization-type value=\"excessiveShake\"/>"); }),
        "invalid element with name \"stabilization-type\" because it does not match this type: ShotType");
}

}  // namespace
