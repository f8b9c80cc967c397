#pragma once

// Helpers for the input tests: synthetic input with xdotool, sound-server modules with pactl,
// waiting on a condition.

#include <QProcess>

struct xcb_connection_t;

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/TestMedia.h"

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
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Lets the Qt event loop run for `duration`.
void runFor(std::chrono::milliseconds duration);

// A top-level window of its own X client, filled with one colour (0xRRGGBB). No window manager
// runs in the tests, so it stays where it is put.
class ColorWindow {
public:
    ColorWindow(int x, int y, int width, int height, std::uint32_t rgb);
    ~ColorWindow();
    std::uint32_t id() const { return window_; }
    // Paints the 4×4 pixels of its top left corner in a new shade of its colour: a change of
    // the screen, whatever else it shows.
    void repaint();

private:
    ::xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t rgb_ = 0;
    std::uint32_t repaints_ = 0;
};

// The screen's pixels in a rectangle of the root window, read from the X server now.
media::Picture screenPicture(int x, int y, int width, int height);

// A PulseAudio module loaded for the life of the object.
class PulseModule {
public:
    explicit PulseModule(const std::string& arguments);
    ~PulseModule();
    bool loaded() const { return index_.has_value(); }

private:
    std::optional<std::string> index_;
};

// A microphone for the tests: a null sink whose monitor is remapped into an ordinary source
// (`sourceName`), with a sine of −20 dB RMS (440 Hz) played into the sink while it lives.
class TestMicrophone {
public:
    static constexpr const char* sourceName = "vistrel_test_mic";
    // The level meter's reading of its sine, whose RMS is −20 dB: (−20 + 50) ÷ 47.
    static constexpr float sineLevel = 30.0f / 47.0f;
    explicit TestMicrophone(const std::filesystem::path& folder, double seconds = 20);
    ~TestMicrophone();
    bool ready() const;

private:
    std::unique_ptr<PulseModule> sink_;
    std::unique_ptr<PulseModule> source_;
    std::unique_ptr<QProcess> player_;
};

}  // namespace vistrel::test
