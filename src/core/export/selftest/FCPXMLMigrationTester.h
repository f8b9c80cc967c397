#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vistrel {

// Builds one synthetic timeline with the application's timeline writer and with the FCPXML
// library, writes both documents to /tmp and compares them.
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

    // Never throws: every failure becomes a result.
    TestResult runComparison() const;
};

}  // namespace vistrel
