#include "core/export/selftest/FCPXMLMigrationTester.h"

namespace vistrel {

FCPXMLMigrationTester::TestResult FCPXMLMigrationTester::runComparison() const {
    // The library side of the comparison (its element types and timeline builder) is not
    // part of this build yet, so the comparison cannot run: report that as a failure.
    return TestResult{
        .passed = false,
        .differences =
            {"Failed to generate new XML: the FCPXML library's timeline builder is not available in "
             "this build"},
        .legacyXMLPath = std::nullopt,
        .newXMLPath = std::nullopt,
    };
}

}  // namespace vistrel
