#pragma once

// Test fixtures on the real X server and sound server: solid-colour windows painted with XCB,
// a tone played into the null sink, and waiting while the Qt event loop runs.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

struct xcb_connection_t;

namespace vistrel::test {

class TestWindow {
public:
    // A mapped top-level window (no window manager runs in the tests, so it stays where it is put) at (x, y)
    // in root pixels, filled with one colour; or, given a `parent`, a window inside it at (x, y) of it
    // (as a client window inside a window manager's frame).
    TestWindow(int x, int y, int width, int height, int r, int g, int b, bool excludedFromCapture = false,
               std::uint32_t parent = 0);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    void fill(int r, int g, int b);
    void move(int x, int y);
    // Marks the window as kept out of captures while it is shown (as Qt's xcb platform may
    // leave it to the turn after mapping a replaced native window).
    void markExcluded();
    // Paints `width` × `height` pixels of noise from its top left (a new picture each call).
    void paintNoise(int width, int height, std::uint32_t& seed);
    std::uint32_t id() const { return window_; }

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
};

// Plays a sine tone (stereo, 48 kHz, given amplitude) into the null sink with paplay until
// destroyed or the tone ends.
// The sink's monitor is kept at a low latency meanwhile (see the constructor).
class TonePlayer {
public:
    TonePlayer(const std::filesystem::path& folder, double seconds, double amplitude, double frequency = 440);
    ~TonePlayer();

private:
    pid_t pid_ = -1;
    pid_t readerPid_ = -1;
};

// Runs the Qt event loop until `done` holds or the timeout passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Runs the Qt event loop for a while, calling `tick` every 50 ms.
void runFor(std::chrono::milliseconds duration, const std::function<void()>& tick = {});

}  // namespace vistrel::test
