#include "TestEnvironment.h"

#include <cstdlib>

namespace vistrel::test {
namespace {
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}
}  // namespace

std::optional<std::string> xDisplay() { return env("VISTREL_TEST_DISPLAY"); }
std::optional<std::string> pulseServer() { return env("VISTREL_TEST_PULSE_SERVER"); }
std::optional<std::string> pulseNullSink() { return env("VISTREL_TEST_PULSE_SINK"); }

std::filesystem::path sharedDir() {
    if (auto overridden = env("VISTREL_SHARED_DIR")) return *overridden;
    return VISTREL_SHARED_DIR;
}

std::filesystem::path fcpxmlDtd(std::string_view version) {
    std::string digits(version);
    for (auto& c : digits) {
        if (c == '.') c = '_';
    }
    return sharedDir() / "fcpxml" / "dtd" / ("FCPXMLv" + digits + ".dtd");
}

std::filesystem::path fcpxmlSamplesDir() { return sharedDir() / "fcpxml" / "samples"; }

}  // namespace vistrel::test
