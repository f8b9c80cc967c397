#include "core/export/selftest/FCPXMLMigrationTester.h"

#include <exception>
#include <utility>

#include "core/export/selftest/XMLComparator.h"
#include "core/support/AtomicFile.h"
#include "core/timeline/FCPXMLGenerator.h"
#include "cutlane/xml/XmlNode.h"

namespace vistrel {
namespace {

constexpr double kTolerance = 0.0001;
constexpr const char* kLegacyFileName = "fcpxml_legacy.fcpxml";
constexpr const char* kNewFileName = "fcpxml_new.fcpxml";

FCPXMLMigrationTester::TestResult failure(std::string line,
                                          std::optional<std::string> legacyPath = std::nullopt,
                                          std::optional<std::string> newPath = std::nullopt) {
    return {.passed = false,
            .differences = {std::move(line)},
            .legacyXMLPath = std::move(legacyPath),
            .newXMLPath = std::move(newPath)};
}

}  // namespace

FCPXMLMigrationTester::FCPXMLMigrationTester()
    : FCPXMLMigrationTester(timelineBuilderWriter(builderConfiguration()),
                            std::filesystem::temp_directory_path()) {}

FCPXMLTimelineBuilder::Configuration FCPXMLMigrationTester::builderConfiguration() {
    return {.libraryName = "OrvaneVistrel Export",
            .eventName = "Screen Recording",
            .frameRate = testFrameRate,
            .resolution = Size{testWidth, testHeight},
            .audioSampleRate = 48000};
}

// timelineBuilderWriter() is defined with the timeline builder (FCPXMLTimelineBuilder.cpp), the one
// file of the self-test that compiles the FCPXML model.

FCPXMLMigrationTester::FCPXMLMigrationTester(LibraryWriter libraryWriter, std::filesystem::path outputFolder)
    : libraryWriter_(std::move(libraryWriter)), outputFolder_(std::move(outputFolder)) {}

OrvaneProject FCPXMLMigrationTester::createTestProject() {
    OrvaneProject project;
    project.name = "Migration Test";
    project.settings.resolution = Size{testWidth, testHeight};
    project.settings.frameRate = testFrameRate;
    VideoClip clip = VideoClip::screenRecording("Screen Recording", Url::fromFilePath("/tmp/test_screen.mov"),
                                                testDuration);
    project.clips = {std::move(clip)};
    return project;
}

CursorMetadata FCPXMLMigrationTester::createTestCursorMetadata(double duration) {
    CursorMetadata track;
    const auto count = static_cast<long long>(duration * testFrameRate);
    for (long long i = 0; i < count; ++i) {
        // A one-sample track stands at the start of the diagonal.
        const double r = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
        const auto near = [r](double press) { return std::abs(r - press) < 0.02; };
        track.frames.push_back({.timestamp = static_cast<double>(i) / testFrameRate,
                                .position = Point{r * 1720 + 100, r * 880 + 100},
                                .type = CursorType::arrow,
                                .isClicking = near(0.25) || near(0.5) || near(0.75),
                                .scrollDelta = std::nullopt,
                                .swayAngle = std::nullopt});
    }
    return track;
}

FCPXMLMigrationTester::TestResult FCPXMLMigrationTester::runComparison() const {
    try {
        const OrvaneProject project = createTestProject();
        const CursorMetadata cursorTrack = createTestCursorMetadata(testDuration);
        const TimelineExportSettings settings;
        const Rect screenBounds{0, 0, testWidth, testHeight};
        const std::filesystem::path screen = "/tmp/test_screen.mov";
        const std::filesystem::path webcam = "/tmp/test_webcam.mov";
        const std::filesystem::path cursor = "/tmp/test_cursor.mov";

        FCPXMLGenerator legacyWriter(FCPXMLGenerator::Configuration{.libraryName = "OrvaneVistrel Export",
                                                                    .eventName = "Screen Recording",
                                                                    .frameRate = testFrameRate,
                                                                    .resolution = Size{testWidth, testHeight},
                                                                    .includeTransformKeyframes = true,
                                                                    .audioSampleRate = 48000,
                                                                    .screenSize = std::nullopt});
        XmlElement root = legacyWriter.createRootElement();
        root.appendChild(
            legacyWriter.createTimelineResourcesElement(project, screen, webcam, cursor, settings));
        root.appendChild(legacyWriter.createTimelineLibraryElement(project, true, true, cursorTrack,
                                                                   screenBounds, settings, {}));
        const std::string legacyText = FCPXMLGenerator::serializeDocument(root);

        const std::string legacyPath = (outputFolder_ / kLegacyFileName).string();
        try {
            writeFileAtomically(legacyPath, legacyText);
        } catch (const std::exception& error) {
            return failure(std::string("Failed to write legacy XML: ") + error.what());
        }

        const std::string newPath = (outputFolder_ / kNewFileName).string();
        std::string newText;
        try {
            newText = libraryWriter_(
                TimelineInput{project, screen, webcam, cursor, cursorTrack, screenBounds, settings});
            writeFileAtomically(newPath, newText);
        } catch (const std::exception& error) {
            return failure(std::string("Failed to generate new XML: ") + error.what(), legacyPath);
        }

        cutlane::xml::Document legacyDocument;
        cutlane::xml::Document newDocument;
        try {
            legacyDocument = cutlane::xml::Document::parse(legacyText);
            newDocument = cutlane::xml::Document::parse(newText);
        } catch (const std::exception&) {
            return failure("Failed to parse one or both XML documents", legacyPath, newPath);
        }

        TestResult result{
            .passed = false, .differences = {}, .legacyXMLPath = legacyPath, .newXMLPath = newPath};
        XMLComparator::compareElements(legacyDocument.root(), newDocument.root(), "", result.differences,
                                       kTolerance);
        result.passed = result.differences.empty();
        return result;
    } catch (const std::exception& error) {
        return failure(std::string("Failed to generate legacy XML: ") + error.what());
    }
}

}  // namespace vistrel
