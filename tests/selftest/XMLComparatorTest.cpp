#include "core/export/selftest/XMLComparator.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vistrel {
namespace {

using cutlane::xml::Document;

std::vector<std::string> differencesOf(const std::string& first, const std::string& second,
                                       double tolerance = 0.0001) {
    const Document a = Document::parse(first);
    const Document b = Document::parse(second);
    std::vector<std::string> differences;
    XMLComparator::compareElements(a.root(), b.root(), "", differences, tolerance);
    return differences;
}

struct TreeCase {
    const char* name;
    std::string first;
    std::string second;
    std::vector<std::string> expected;
};

// A case prints as its name: the listed test names stay the same from one run to the next.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

class XMLComparatorTrees : public testing::TestWithParam<TreeCase> {};

TEST_P(XMLComparatorTrees, ReportsExactlyTheseLines) {
    const TreeCase& c = GetParam();
    EXPECT_EQ(differencesOf(c.first, c.second), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XMLComparatorTrees,
    testing::Values(
        TreeCase{"IdenticalTrees",
                 R"(<fcpxml version="1.11"><a x="1"><b>t</b></a></fcpxml>)",
                 R"(<fcpxml version="1.11"><a x="1"><b>t</b></a></fcpxml>)",
                 {}},
        TreeCase{"AttributeOrderAndWhitespaceAroundText",
                 "<fcpxml a=\"1\" b=\"2\"><text>\n   hello  \n</text></fcpxml>",
                 "<fcpxml b=\"2\" a=\"1\"><text>hello</text></fcpxml>",
                 {}},
        TreeCase{"IgnoredAttributesOnOneSideOrDiffering",
                 R"(<fcpxml uid="A" hasAudio="1"><asset uid="B"/></fcpxml>)",
                 R"(<fcpxml hasAudio="0"><asset uid="C"/></fcpxml>)",
                 {}},
        TreeCase{"DifferingTimeValue",
                 R"(<fcpxml><clip duration="1/25s"/></fcpxml>)",
                 R"(<fcpxml><clip duration="1/50s"/></fcpxml>)",
                 {"fcpxml/clip/@duration: '1/25s' vs '1/50s'"}},
        TreeCase{"MissingAndExtraAttributes",
                 R"(<fcpxml><clip a="1" b="x"/></fcpxml>)",
                 R"(<fcpxml><clip c="y" b="x"/></fcpxml>)",
                 {"fcpxml/clip/@a: Missing in second XML (was '1')",
                  "fcpxml/clip/@c: Extra in second XML (value 'y')"}},
        TreeCase{"DifferentRootNamesGiveOnlyTheNameLine",
                 R"(<fcpxml a="1"><x/></fcpxml>)",
                 R"(<library a="2"><y/></library>)",
                 {"fcpxml: Element name differs: 'fcpxml' vs 'library'"}},
        TreeCase{"DifferingText",
                 R"(<fcpxml><text>Hello</text></fcpxml>)",
                 R"(<fcpxml><text>World</text></fcpxml>)",
                 // An element's text is the text of its whole subtree: the root differs too.
                 {"fcpxml: Text content differs: 'Hello' vs 'World'",
                  "fcpxml/text: Text content differs: 'Hello' vs 'World'"}},
        TreeCase{
            "KeyframesPairByTimeWhateverTheirOrder",
            R"(<fcpxml><p><keyframe time="0s" value="1"/><keyframe time="1s" value="2"/></p></fcpxml>)",
            R"(<fcpxml><p><keyframe time="1/1s" value="2"/><keyframe time="0/1s" value="1"/></p></fcpxml>)",
            {}},
        TreeCase{
            "KeyframeAMillisecondOffIsMissingAndExtra",
            R"(<fcpxml><p><keyframe time="1s" value="2"/></p></fcpxml>)",
            R"(<fcpxml><p><keyframe time="1.001s" value="2"/></p></fcpxml>)",
            {"fcpxml/p/keyframe[0]: Missing in second XML", "fcpxml/p/keyframe[0]: Extra in second XML"}},
        TreeCase{
            "ParametersPairByNameWherever",
            R"(<fcpxml><f><param name="Scale" value="1"/><param name="Position" value="0 0"/></f></fcpxml>)",
            R"(<fcpxml><f><param name="Position" value="0 0"/><x/><param name="Scale" value="1"/>)"
            R"(<param name="Rotation" value="0"/></f></fcpxml>)",
            {"fcpxml/f/x[1]: Extra in second XML", "fcpxml/f/param[3]: Extra in second XML"}},
        TreeCase{"ThreeChildrenAgainstTwo",
                 R"(<fcpxml><c n="1"/><c n="2"/><c n="3"/></fcpxml>)",
                 R"(<fcpxml><c n="1"/><c n="2"/></fcpxml>)",
                 {"fcpxml/c[2]: Missing in second XML"}}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(XMLComparator, AnAbsentElementIsReportedUnderTheGivenPathAlone) {
    const Document document = Document::parse("<fcpxml><a/></fcpxml>");
    std::vector<std::string> differences;
    XMLComparator::compareElements(cutlane::xml::Node(), document.root(), "fcpxml/x", differences, 0.0001);
    XMLComparator::compareElements(document.root(), cutlane::xml::Node(), "", differences, 0.0001);
    XMLComparator::compareElements(cutlane::xml::Node(), cutlane::xml::Node(), "p", differences, 0.0001);
    EXPECT_EQ(differences, (std::vector<std::string>{"fcpxml/x: Element missing in first XML",
                                                     ": Element missing in second XML"}));
}

struct ValueCase {
    const char* name;
    std::optional<std::string> first;
    std::optional<std::string> second;
    bool equal;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class XMLComparatorValues : public testing::TestWithParam<ValueCase> {};

TEST_P(XMLComparatorValues, MatchWithinTolerance) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(XMLComparator::valuesMatch(c.first, c.second, 0.0001), c.equal)
        << c.first.value_or("<none>") << " / " << c.second.value_or("<none>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XMLComparatorValues,
    testing::Values(ValueCase{"BothMissing", std::nullopt, std::nullopt, true},
                    ValueCase{"OneMissing", "a", std::nullopt, false},
                    ValueCase{"WholeSecondsAsFraction", "3600s", "3600/1s", true},
                    ValueCase{"FractionAndDecimalTime", "1001/30000s", "0.0333667s", true},
                    ValueCase{"DifferentTimes", "1/25s", "1/50s", false},
                    ValueCase{"PointsWithinTolerance", "0.5 0.25", "0.50001 0.25001", true},
                    ValueCase{"PointsOutsideTolerance", "0.5 0.25", "0.5 0.26", false},
                    ValueCase{"DifferentTexts", "r1", "r2", false},
                    // A zero denominator is no time; the texts then differ as numbers do.
                    ValueCase{"ZeroDenominators", "1/0s", "2/0s", false},
                    ValueCase{"NumbersWithinTolerance", "1.5", "1.50004", true},
                    ValueCase{"LeadingBlank", " 1", "1", true}, ValueCase{"LeadingTab", "\t1", "1", false},
                    ValueCase{"EmptyAndZero", "", "0", false}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(XMLComparator, TimeTexts) {
    EXPECT_EQ(XMLComparator::parseTimeValue("3600s"), 3600.0);
    EXPECT_EQ(XMLComparator::parseTimeValue("1/4s"), 0.25);
    EXPECT_EQ(XMLComparator::parseTimeValue("1/0s"), std::nullopt);
    EXPECT_EQ(XMLComparator::parseTimeValue("1/2/3s"), std::nullopt);
    EXPECT_EQ(XMLComparator::parseTimeValue("5"), std::nullopt);
    EXPECT_EQ(XMLComparator::parseTimeValue("1,5s"), std::nullopt);  // never the process locale
}

}  // namespace
}  // namespace vistrel
