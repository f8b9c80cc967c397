#pragma once

// Test fixtures on the real X server and sound server: solid-colour windows painted with XCB,
// a tone played into the null sink, and waiting while the Qt event loop runs.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/x11/ScreenCapture.h"

struct xcb_connection_t;

namespace vistrel::test {

// Points $DISPLAY at the suite's X server and stays connected to it for the rest of the run (an X
// server resets when its last client leaves, and refuses the clients that come meanwhile: the
// next test's windows). False outside scripts/test.
bool useXServer();

class TestWindow {
public:
    // How a top-level window comes onto the screen: placed by its client (override-redirect), or
    // handed to the window manager, which puts it into a frame of its own where the client asks
    // (`managedAbove`: in the layer above normal windows; `managedBelow`: in the one below them;
    // `barAbove`: above them without decorations, as the recorder bar asks).
    enum class Shown { overrideRedirect, managed, managedAbove, managedBelow, barAbove };

    // A mapped top-level window (no window manager runs in the tests, so it stays where it is put) at (x, y)
    // in root pixels, filled with one colour; or, given a `parent`, a window inside it at (x, y) of it
    // (as a client window inside a window manager's frame).
    TestWindow(int x, int y, int width, int height, int r, int g, int b, bool excludedFromCapture = false,
               std::uint32_t parent = 0);
    // A mapped top-level window whose client has not painted it yet: it has no background, so
    // it holds what the server gave it when it was mapped until `paint`. Given `below`, it is
    // stacked beneath that window.
    static std::unique_ptr<TestWindow> unpainted(int x, int y, int width, int height, std::uint32_t below = 0,
                                                 Shown shown = Shown::overrideRedirect);
    // A mapped top-level window of 32 bits filled with one colour with alpha, 0xAARRGGBB
    // premultiplied: translucent where a compositing manager draws it, its colour as it is where
    // none does (the server shows it so); shown as `shown` says.
    static std::unique_ptr<TestWindow> withAlpha(int x, int y, int width, int height, std::uint32_t argb,
                                                 Shown shown = Shown::overrideRedirect,
                                                 bool excludedFromCapture = false);
    // A mapped top-level window filled with one colour (0xRRGGBB), shown as `shown` says; a
    // framed one once the window manager shows its frame.
    static std::unique_ptr<TestWindow> filled(int x, int y, int width, int height, std::uint32_t rgb,
                                              Shown shown, bool excludedFromCapture = false);
    // A window placed by its client, filled with one colour (0xRRGGBB), mapped over every window
    // and restacked beneath `below` (its frame, when framed) by the same batch of requests, as a
    // window manager restacks a frame it has just mapped.
    static std::unique_ptr<TestWindow> filledThenRestacked(int x, int y, int width, int height,
                                                           std::uint32_t rgb, const TestWindow& below);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    void fill(int r, int g, int b);
    // Draws one colour over all of it as a client draws (its background stays as it is).
    void paint(int r, int g, int b);
    void unmap();
    void map();
    // Destroys the window now (the value stays, with no window).
    void destroy();
    // The opacity a compositing manager gives it (_NET_WM_WINDOW_OPACITY), 0 to 1.
    void setOpacity(double opacity);
    void move(int x, int y);
    void resize(int width, int height);
    // Asks to be stacked over every window, or beneath every window, as its client asks (a window
    // manager restacks its frame so, within its layer).
    void raise();
    void lower();
    // Marks the window as kept out of captures while it is shown (as Qt's xcb platform may
    // leave it to the turn after mapping a replaced native window).
    void markExcluded();
    // Paints `width` × `height` pixels of noise from its top left (a new picture each call).
    void paintNoise(int width, int height, std::uint32_t& seed);
    std::uint32_t id() const { return window_; }
    // Where its top left (inside its border) lies on the screen.
    std::pair<int, int> rootPosition() const;
    // The top-level window that holds it on the screen (its frame, when the window manager framed
    // it): from the outside of its border, in root pixels.
    platform::PixelRect outerFrame() const;
    // Whether the top-level window holding it lies above the one holding `other`.
    bool isAbove(const TestWindow& other) const;

private:
    TestWindow() = default;
    // Creates it (unmapped) as `shown` asks; `background`: its colour, none when unset.
    void create(int x, int y, int width, int height, std::optional<std::uint32_t> background, Shown shown);
    // Asks the window manager for the place and layer `shown` says (nothing for a window placed by
    // its client).
    void askWindowManager(int x, int y, int width, int height, Shown shown);
    // Keeps it out of captures and of the keyboard, as the recorder's own windows are.
    void keepOut();
    // Maps it and, when a window manager takes it, waits until its frame is shown.
    void mapShown(Shown shown);
    // The top-level window that holds it.
    std::uint32_t topLevel() const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
};

// The desktop's own background for the life of the value: the root window's background colour,
// or a wallpaper as wallpaper setters leave it (a pixmap set as the root's background and named
// by the root's _XROOTPMAP_ID), and the root repainted. The server's black is back afterwards.
class TestDesktop {
public:
    static TestDesktop colour(std::uint32_t rgb);
    // A `tile` × `tile` wallpaper whose pixel at root (x, y) is `wallpaperPixel(x, y, tile)`.
    static TestDesktop wallpaper(int tile);
    // Leaves `_XROOTPMAP_ID` naming a wallpaper while the root shows `rgb` (a setter that set a
    // plain colour after another had set a picture).
    static TestDesktop colourOverStaleWallpaper(std::uint32_t rgb, int tile);
    static std::uint32_t wallpaperPixel(int x, int y, int tile);

    TestDesktop(TestDesktop&& other) noexcept;
    TestDesktop& operator=(TestDesktop&&) = delete;
    ~TestDesktop();

private:
    TestDesktop();
    std::uint32_t makeWallpaper(int tile);
    void repaint();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t pixmap_ = 0;
};

// A compositing manager drawing the screen for the life of the value (xcompmgr, or the command
// given, e.g. {"picom", "-c", "-f"}), once it owns the screen's _NET_WM_CM_S0 and has drawn all
// of it once (as it has in a session that runs for a while). `running()` is false when it is
// not installed.
class TestCompositor {
public:
    explicit TestCompositor(std::vector<std::string> command = {"xcompmgr"});
    ~TestCompositor();
    TestCompositor(const TestCompositor&) = delete;
    TestCompositor& operator=(const TestCompositor&) = delete;
    bool running() const { return pid_ > 0; }
    // Stops it drawing (as a manager does that falls behind on a busy machine), and lets it go on.
    void pause();
    void resume();
    // Has it draw the whole screen anew and waits until it has: xcompmgr now and then leaves a
    // window that has gone on the screen when the machine is busy.
    void redraw();

private:
    pid_t pid_ = -1;
};

// Points $DISPLAY (the stream's, the test windows' and the manager's) at a display for the
// life of the value.
class DisplaySwitch {
public:
    explicit DisplaySwitch(const std::string& display);
    ~DisplaySwitch();
    DisplaySwitch(const DisplaySwitch&) = delete;
    DisplaySwitch& operator=(const DisplaySwitch&) = delete;

private:
    std::string before_;
};

// The screen as it shows over `area` (a plain read of the root window, as x11grab reads it):
// 0xRRGGBB per pixel, row after row.
std::vector<std::uint32_t> readScreen(int x, int y, int width, int height);
// What a window (`window`, an X window id) holds within the rectangle in its own coordinates, as
// its client painted it: 0xRRGGBB per pixel, row after row; none when the server cannot give it.
std::optional<std::vector<std::uint32_t>> readWindow(std::uint32_t window, int x, int y, int width,
                                                     int height);
// The same once it stays still (a compositing manager draws a change a little later): two reads
// in a row alike, and, where `shows` is given, showing what it looks for (a manager that falls
// behind on a busy machine leaves the screen still but not yet drawn).
std::vector<std::uint32_t> readStillScreen(
    int x, int y, int width, int height,
    const std::function<bool(const std::vector<std::uint32_t>&)>& shows = {});
// Waits, looking again at once, until the screen shows `rgb` somewhere in `rect` (a compositing
// manager has drawn a change; on a busy machine it may leave a shadow of a window that has gone
// over part of it); false after 10 s. `nudge`, when given, is called every half second meanwhile.
bool waitForScreenColour(const platform::PixelRect& rect, std::uint32_t rgb,
                         const std::function<void()>& nudge = {});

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

// One complete picture a screen stream delivered: 0xRRGGBB per pixel, the moment it is stamped
// with (monotonic nanoseconds), and whether it was taken ahead of a compositing manager.
struct Picture {
    int width = 0;
    std::vector<std::uint32_t> pixels;
    std::int64_t time = 0;
    bool ahead = false;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A display-area stream at 30 frames a second (that leaves the windows carrying the exclusion
// mark out, unless told otherwise), keeping a copy of every picture it delivers.
class RecordedArea {
public:
    explicit RecordedArea(const platform::PixelRect& area, bool leavesMarkedWindowsOut = true);
    ~RecordedArea();
    RecordedArea(const RecordedArea&) = delete;
    RecordedArea& operator=(const RecordedArea&) = delete;

    std::size_t count() const;
    Picture last() const;
    std::vector<Picture> all() const;
    platform::ScreenStreamStatistics statistics() const;

    bool waitForPictures(std::size_t count) const;
    // Waits for a picture that `shows` what it looks for: the last one delivered when it does.
    bool waitForPicture(const std::function<bool(const Picture&)>& shows) const;
    bool waitForIdleFrames(std::uint64_t count) const;
    // Waits until a whole tick of the stream began after this call: it has looked at everything
    // the server did before.
    bool waitForTicks() const;

private:
    void keep(const platform::ScreenFrame& frame);

    mutable std::mutex mutex_;
    std::vector<Picture> pictures_;
    std::unique_ptr<platform::ScreenStream> stream_;
};

// Runs the Qt event loop until `done` holds or the timeout passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Runs the Qt event loop for a while, calling `tick` every 50 ms.
void runFor(std::chrono::milliseconds duration, const std::function<void()>& tick = {});

}  // namespace vistrel::test
