#include <gtest/gtest.h>

#include "app/MigrationTestReport.h"

#include <algorithm>

#include "TempDir.h"

namespace vistrel {
namespace {

TEST(MigrationTestArgument, OnlyTheExactArgumentCounts) {
    EXPECT_TRUE(hasMigrationTestArgument({"orvane-vistrel", "-x", "--test-fcpxml-migration"}));
    EXPECT_FALSE(hasMigrationTestArgument({"orvane-vistrel"}));
    EXPECT_FALSE(hasMigrationTestArgument({"orvane-vistrel", "--test-fcpxml-migration=1"}));
    EXPECT_FALSE(hasMigrationTestArgument({"orvane-vistrel", "x--test-fcpxml-migration"}));
}

TEST(MigrationTestReport, PassedReport) {
    const auto report =
        makeMigrationTestReport({true, {}, "/tmp/fcpxml_legacy.fcpxml", "/tmp/fcpxml_new.fcpxml"});
    const std::vector<std::string> expected = {
        "🧪 Running FCPXML Migration Test...",
        std::string(50, '='),
        "✅ FCPXML Migration Test PASSED",
        "   Legacy and new implementations produce identical output",
        "   Reference XML saved to: /tmp/fcpxml_legacy.fcpxml",
    };
    EXPECT_EQ(report.lines, expected);
    EXPECT_EQ(report.exitStatus, 0);
}

TEST(MigrationTestReport, ListsAtMostThirtyDifferences) {
    struct Case {
        size_t count;
        size_t numberedLines;
        bool moreLine;
    };
    for (const Case c : {Case{1, 1, false}, Case{30, 30, false}, Case{31, 30, true}, Case{45, 30, true}}) {
        std::vector<std::string> differences;
        for (size_t i = 0; i < c.count; ++i) differences.push_back("d" + std::to_string(i + 1));
        const auto report = makeMigrationTestReport(
            {false, differences, "/tmp/fcpxml_legacy.fcpxml", "/tmp/fcpxml_new.fcpxml"});
        const auto& lines = report.lines;
        EXPECT_EQ(report.exitStatus, 1);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], "❌ FCPXML Migration Test FAILED");
        EXPECT_EQ(lines[3], "   Differences found: " + std::to_string(c.count));
        for (size_t i = 0; i < c.numberedLines; ++i) {
            EXPECT_EQ(lines[4 + i], "   " + std::to_string(i + 1) + ". d" + std::to_string(i + 1));
        }
        size_t next = 4 + c.numberedLines;
        if (c.moreLine) {
            EXPECT_EQ(lines[next++], "   ... and " + std::to_string(c.count - 30) + " more differences");
        }
        const std::vector<std::string> tail(lines.begin() + static_cast<long>(next), lines.end());
        const std::vector<std::string> expectedTail = {"", "   Legacy XML: /tmp/fcpxml_legacy.fcpxml",
                                                       "   New XML: /tmp/fcpxml_new.fcpxml"};
        EXPECT_EQ(tail, expectedTail) << c.count;
    }
}

TEST(MigrationTestReport, AbsentPathsAreNotPrinted) {
    const auto report = makeMigrationTestReport({false, {"Failed to write legacy XML: disk full"}, {}, {}});
    const std::vector<std::string> expected = {
        "🧪 Running FCPXML Migration Test...",
        std::string(50, '='),
        "❌ FCPXML Migration Test FAILED",
        "   Differences found: 1",
        "   1. Failed to write legacy XML: disk full",
        "",
    };
    EXPECT_EQ(report.lines, expected);
}

// The library side's builder with one setting changed (here, not in the product) no longer
// agrees with the application's writer: status 1 and lines that name where.
TEST(MigrationTestReport, AChangedBuilderSettingFailsWithTheDifferencesPath) {
    test::TempDir folder;
    const std::string legacy = (folder / "fcpxml_legacy.fcpxml").string();
    const std::string library = (folder / "fcpxml_new.fcpxml").string();
    {
        auto configuration = FCPXMLMigrationTester::builderConfiguration();
        configuration.eventName = "Another Event";
        const auto report = makeMigrationTestReport(
            FCPXMLMigrationTester(FCPXMLMigrationTester::timelineBuilderWriter(configuration), folder.path())
                .runComparison());
        const std::vector<std::string> expected = {
            "🧪 Running FCPXML Migration Test...",
            std::string(50, '='),
            "❌ FCPXML Migration Test FAILED",
            "   Differences found: 1",
            "   1. fcpxml/library/event/@name: 'Screen Recording' vs 'Another Event'",
            "",
            "   Legacy XML: " + legacy,
            "   New XML: " + library,
        };
        EXPECT_EQ(report.lines, expected);
        EXPECT_EQ(report.exitStatus, 1);
    }
    {
        auto configuration = FCPXMLMigrationTester::builderConfiguration();
        configuration.frameRate = 25;
        const auto report = makeMigrationTestReport(
            FCPXMLMigrationTester(FCPXMLMigrationTester::timelineBuilderWriter(configuration), folder.path())
                .runComparison());
        EXPECT_EQ(report.exitStatus, 1);
        const auto& lines = report.lines;
        EXPECT_EQ(lines[4], "   1. fcpxml/resources/format/@frameDuration: '1/50s' vs '1/25s'");
        EXPECT_EQ(lines[5],
                  "   2. fcpxml/resources/format/@name: 'FFVideoFormat1080p50' vs 'FFVideoFormat1080p25'");
    }
}

}  // namespace
}  // namespace vistrel
