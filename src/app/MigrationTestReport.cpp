#include "app/MigrationTestReport.h"

#include <algorithm>

#include "core/support/Log.h"

namespace vistrel {

bool hasMigrationTestArgument(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return argument == kMigrationTestArgument; });
}

MigrationTestReport makeMigrationTestReport(const FCPXMLMigrationTester::TestResult& result) {
    constexpr size_t kListed = 30;
    MigrationTestReport report;
    auto& lines = report.lines;
    lines.push_back("🧪 Running FCPXML Migration Test...");
    lines.push_back(std::string(50, '='));
    if (result.passed) {
        lines.push_back("✅ FCPXML Migration Test PASSED");
        lines.push_back("   Legacy and new implementations produce identical output");
        if (result.legacyXMLPath) lines.push_back("   Reference XML saved to: " + *result.legacyXMLPath);
        report.exitStatus = 0;
        return report;
    }
    const auto& differences = result.differences;
    lines.push_back("❌ FCPXML Migration Test FAILED");
    lines.push_back("   Differences found: " + std::to_string(differences.size()));
    for (size_t i = 0; i < std::min(kListed, differences.size()); ++i) {
        lines.push_back("   " + std::to_string(i + 1) + ". " + differences[i]);
    }
    if (differences.size() > kListed) {
        lines.push_back("   ... and " + std::to_string(differences.size() - kListed) + " more differences");
    }
    lines.push_back("");
    if (result.legacyXMLPath) lines.push_back("   Legacy XML: " + *result.legacyXMLPath);
    if (result.newXMLPath) lines.push_back("   New XML: " + *result.newXMLPath);
    report.exitStatus = 1;
    return report;
}

int runFCPXMLMigrationTest() {
    const auto report = makeMigrationTestReport(FCPXMLMigrationTester().runComparison());
    for (const auto& line : report.lines) log::diagnostic(line);
    return report.exitStatus;
}

}  // namespace vistrel
