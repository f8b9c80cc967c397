#include "core/export/selftest/FCPXMLMigrationTester.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TempDir.h"

namespace vistrel {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FCPXMLMigrationTester, TheSyntheticCursorTrackIsADiagonalWithThreePresses) {
    const CursorMetadata track = FCPXMLMigrationTester::createTestCursorMetadata(10);
    ASSERT_EQ(track.frames.size(), 500u);
    EXPECT_DOUBLE_EQ(track.frames.front().timestamp, 0);
    EXPECT_DOUBLE_EQ(track.frames.back().timestamp, 9.98);
    EXPECT_DOUBLE_EQ(track.frames.back().position.x, 1820);
    EXPECT_DOUBLE_EQ(track.frames.back().position.y, 980);
    std::vector<std::size_t> clicking;
    for (std::size_t i = 0; i < track.frames.size(); ++i) {
        if (track.frames[i].isClicking) clicking.push_back(i);
    }
    ASSERT_EQ(clicking.size(), 60u);
    EXPECT_EQ(clicking.front(), 115u);
    EXPECT_DOUBLE_EQ(track.frames[clicking.front()].timestamp, 2.3);
    EXPECT_EQ(clicking[19], 134u);
    EXPECT_EQ(clicking[20], 240u);
    EXPECT_EQ(clicking.back(), 384u);
}

TEST(FCPXMLMigrationTester, ShortTracksStayFinite) {
    EXPECT_TRUE(FCPXMLMigrationTester::createTestCursorMetadata(0).frames.empty());
    const CursorMetadata one = FCPXMLMigrationTester::createTestCursorMetadata(0.02);
    ASSERT_EQ(one.frames.size(), 1u);
    EXPECT_DOUBLE_EQ(one.frames[0].position.x, 100);
    EXPECT_DOUBLE_EQ(one.frames[0].position.y, 100);
}

TEST(FCPXMLMigrationTester, TheTestProjectHasOneTenSecondScreenClip) {
    const OrvaneProject project = FCPXMLMigrationTester::createTestProject();
    EXPECT_EQ(project.name, "Migration Test");
    EXPECT_EQ(project.settings.frameRate, 50);
    ASSERT_EQ(project.clips.size(), 1u);
    EXPECT_EQ(project.clips[0].name, "Screen Recording");
    EXPECT_DOUBLE_EQ(project.clips[0].duration, 10);
    EXPECT_DOUBLE_EQ(project.clips[0].outPoint, 10);
    EXPECT_TRUE(project.zoomRegions.empty());
}

TEST(FCPXMLMigrationTester, AgreeingWritersPassAndLeaveBothFiles) {
    test::TempDir folder;
    std::string legacyText;
    // A library side that writes the legacy document's own text agrees by construction; it reads
    // the legacy file the run has just written.
    FCPXMLMigrationTester tester(
        [&](const FCPXMLMigrationTester::TimelineInput&) {
            return readFile(folder / "fcpxml_legacy.fcpxml");
        },
        folder.path());
    const auto result = tester.runComparison();
    EXPECT_TRUE(result.passed);
    EXPECT_TRUE(result.differences.empty());
    EXPECT_EQ(result.legacyXMLPath, (folder / "fcpxml_legacy.fcpxml").string());
    EXPECT_EQ(result.newXMLPath, (folder / "fcpxml_new.fcpxml").string());
    EXPECT_EQ(readFile(folder / "fcpxml_new.fcpxml"), readFile(folder / "fcpxml_legacy.fcpxml"));
    EXPECT_NE(readFile(folder / "fcpxml_legacy.fcpxml").find("<fcpxml version=\"1.11\">"), std::string::npos);
}

TEST(FCPXMLMigrationTester, DifferencesAreReportedInOrder) {
    test::TempDir folder;
    FCPXMLMigrationTester tester(
        [](const FCPXMLMigrationTester::TimelineInput&) {
            return std::string("<?xml version=\"1.0\"?>\n<fcpxml version=\"1.10\"/>");
        },
        folder.path());
    const auto result = tester.runComparison();
    EXPECT_FALSE(result.passed);
    ASSERT_GE(result.differences.size(), 3u);
    EXPECT_EQ(result.differences[0], "fcpxml/@version: '1.11' vs '1.10'");
    EXPECT_EQ(result.differences[1], "fcpxml/resources[0]: Missing in second XML");
    EXPECT_EQ(result.differences[2], "fcpxml/library[1]: Missing in second XML");
}

TEST(FCPXMLMigrationTester, FailuresBecomeOneLine) {
    test::TempDir folder;
    {
        FCPXMLMigrationTester tester(
            [](const FCPXMLMigrationTester::TimelineInput&) -> std::string {
                throw std::runtime_error("no builder");
            },
            folder.path());
        const auto result = tester.runComparison();
        EXPECT_FALSE(result.passed);
        EXPECT_EQ(result.differences, std::vector<std::string>{"Failed to generate new XML: no builder"});
        EXPECT_TRUE(result.legacyXMLPath.has_value());
        EXPECT_FALSE(result.newXMLPath.has_value());
    }
    {
        FCPXMLMigrationTester tester(
            [](const FCPXMLMigrationTester::TimelineInput&) { return std::string("<a>"); }, folder.path());
        const auto result = tester.runComparison();
        EXPECT_EQ(result.differences, std::vector<std::string>{"Failed to parse one or both XML documents"});
        EXPECT_TRUE(result.newXMLPath.has_value());
    }
    {
        FCPXMLMigrationTester tester(
            [](const FCPXMLMigrationTester::TimelineInput&) { return std::string(); },
            folder / "missing" / "folder");
        const auto result = tester.runComparison();
        ASSERT_EQ(result.differences.size(), 1u);
        EXPECT_EQ(result.differences[0].rfind("Failed to write legacy XML: ", 0), 0u)
            << result.differences[0];
        EXPECT_FALSE(result.legacyXMLPath.has_value());
        EXPECT_FALSE(result.newXMLPath.has_value());
    }
}

}  // namespace
}  // namespace vistrel
