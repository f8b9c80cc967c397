#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vistrel::test {

// The real X server and sound server that scripts/test-env starts for the suite.
// A test that needs one calls the function and skips (GTEST_SKIP) when it returns nothing,
// which happens only when the suite is run outside scripts/test.
std::optional<std::string> xDisplay();      // e.g. ":99"
std::optional<std::string> pulseServer();   // e.g. "unix:/tmp/…/pulse/native"
std::optional<std::string> pulseNullSink(); // name of the null sink that is the default sink

// The folder holding Apple's FCPXML DTDs and the sample documents from other tools.
std::filesystem::path sharedDir();
std::filesystem::path fcpxmlDtd(std::string_view version);  // "1.11" → …/FCPXMLv1_11.dtd
std::filesystem::path fcpxmlSamplesDir();

}  // namespace vistrel::test
