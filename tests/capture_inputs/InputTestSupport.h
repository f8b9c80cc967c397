#pragma once

// Helpers for the input tests: synthetic input with xdotool, sound-server modules with pactl,
// waiting on a condition.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vistrel::test {

// Runs a command with the test X display and sound server in its environment; returns its
// exit status.
int run(const std::string& command);
// Its standard output, trimmed.
std::string output(const std::string& command);

// Points DISPLAY and PULSE_SERVER at the test servers; false (after GTEST_SKIP-worthy
// checks) when they are not running.
bool useTestDisplay();
bool useTestSoundServer();

// Polls `condition` (letting the Qt event loop run) until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A PulseAudio module loaded for the life of the object.
class PulseModule {
public:
    explicit PulseModule(const std::string& arguments);
    ~PulseModule();
    bool loaded() const { return index_.has_value(); }

private:
    std::optional<std::string> index_;
};

}  // namespace vistrel::test
