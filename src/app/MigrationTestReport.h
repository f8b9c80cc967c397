#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/export/selftest/FCPXMLMigrationTester.h"

namespace vistrel {

inline constexpr std::string_view kMigrationTestArgument = "--test-fcpxml-migration";

// True when one of the arguments is exactly the self-test argument.
bool hasMigrationTestArgument(const std::vector<std::string>& arguments);

// The report printed for a self-test result, one line per element, and the exit status.
struct MigrationTestReport {
    std::vector<std::string> lines;
    int exitStatus = 1;
};
MigrationTestReport makeMigrationTestReport(const FCPXMLMigrationTester::TestResult& result);

// Runs the self-test, prints its report on standard output and returns the exit status.
int runFCPXMLMigrationTest();

}  // namespace vistrel
