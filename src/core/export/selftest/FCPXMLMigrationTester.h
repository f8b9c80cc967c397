#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/editor/OrvaneProject.h"
#include "core/export/selftest/FCPXMLTimelineBuilder.h"
#include "core/support/Geometry.h"
#include "core/timeline/TimelineExportSettings.h"

namespace vistrel {

// Builds one synthetic timeline with the application's timeline writer and with the FCPXML
// library, writes both documents into the temporary folder and compares them.
class FCPXMLMigrationTester {
public:
    static constexpr int testWidth = 1920;
    static constexpr int testHeight = 1080;
    static constexpr int testFrameRate = 50;
    static constexpr double testDuration = 10.0;

    struct TestResult {
        bool passed = false;
        std::vector<std::string> differences;
        std::optional<std::string> legacyXMLPath;
        std::optional<std::string> newXMLPath;
    };

    // What the library side is given: the same project, movies, track, bounds and settings as
    // the application's writer.
    struct TimelineInput {
        const OrvaneProject& project;
        std::filesystem::path screenVideoURL;
        std::filesystem::path webcamVideoURL;
        std::filesystem::path cursorVideoURL;
        const CursorMetadata& cursorMetadata;
        Rect screenBounds;
        const TimelineExportSettings& settings;
    };
    // Returns the library's document text; throws on failure (its `what()` is reported).
    using LibraryWriter = std::function<std::string(const TimelineInput&)>;

    // The library side defaults to the library's own timeline builder with `builderConfiguration()`.
    FCPXMLMigrationTester();
    explicit FCPXMLMigrationTester(LibraryWriter libraryWriter, std::filesystem::path outputFolder);

    // Never throws: every failure becomes a result.
    TestResult runComparison() const;

    // The synthetic inputs of a run (public for tests).
    static OrvaneProject createTestProject();
    static CursorMetadata createTestCursorMetadata(double duration);

    // The library timeline builder's configuration of a run, and the library side that builds the
    // timeline with a new builder of a given configuration and writes it as the document's own
    // version (tests change a setting to see a difference reported).
    static FCPXMLTimelineBuilder::Configuration builderConfiguration();
    static LibraryWriter timelineBuilderWriter(FCPXMLTimelineBuilder::Configuration configuration);

private:
    LibraryWriter libraryWriter_;
    std::filesystem::path outputFolder_;
};

}  // namespace vistrel
