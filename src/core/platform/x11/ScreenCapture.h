#pragma once

// The X11 screen layer as the capture engine sees it: what can be recorded (displays, windows
// and their applications) and a screen stream that delivers timestamped frames. No X header
// leaks out of this interface; the implementation lives beside it on XCB.
//
// Coordinates here are X11 pixels with the origin at the top left of the root window. On X11
// one point is one pixel; turning them into the bottom-left points of stored files is the
// caller's job.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/common/MonotonicClock.h"

namespace vistrel::platform {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct DisplayDescription {
    std::uint32_t displayID = 0;  // stable while the X server runs (the RandR monitor's name atom)
    std::string name;             // "HDMI-1", "screen"
    PixelRect frame;              // in root-window pixels
    bool primary = false;
    // The desktop's interface scale (2 where toolkits draw everything at twice the size): the
    // X resource Xft.dpi over 96, which Qt and GTK follow. 1 when the desktop sets none.
    double scale = 1;
};

// The interface scale that the X resources (the root window's RESOURCE_MANAGER text) give the
// desktop: Xft.dpi / 96. 1 when Xft.dpi is absent or not a positive number.
double desktopScaleFromResources(std::string_view resources);

struct ApplicationDescription {
    std::int64_t processID = 0;    // 0 when the window did not say
    std::string applicationName;   // WM_CLASS class ("Firefox"), or the title's owner name
    std::string bundleIdentifier;  // WM_CLASS instance ("firefox")
};

struct WindowDescription {
    std::uint32_t windowID = 0;  // the client window (the one the application created)
    std::string title;
    PixelRect frame;        // the client window in root pixels
    bool onScreen = false;  // mapped and viewable
    ApplicationDescription owningApplication;
};

struct ShareableContent {
    std::vector<DisplayDescription> displays;  // primary first
    std::vector<WindowDescription> windows;    // front to back
    std::vector<ApplicationDescription> applications;
};

// The X display cannot be opened (no DISPLAY, refused): the permission failure of X11.
class ScreenAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream that fails to start or stops by itself; what() carries the X11 reason.
class ScreenStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the displays, windows and applications of the X display named by $DISPLAY.
ShareableContent readShareableContent();

enum class FrameStatus {
    complete,  // new picture content: write it
    idle,      // nothing changed since the previous frame: carries no picture
};

// One frame: 32-bit BGRX pixels (the fourth byte is undefined), `stride` bytes per row. The
// pixels stay valid while any copy of the frame lives; they come from a small fixed pool, so
// holders must let go quickly (the stream skips captures while the pool is empty).
struct ScreenFrame {
    FrameStatus status = FrameStatus::idle;
    std::int64_t presentationTimeNanos = 0;  // monotonicNanos() at the moment of capture
    int width = 0;
    int height = 0;
    int stride = 0;
    std::shared_ptr<const std::uint8_t> pixels;  // null for idle frames
    // Beneath windows left out of the picture, it shows the windows a moment ahead of the screen
    // beside (the compositing manager had not drawn their change yet when it was taken).
    bool composedAhead = false;
};

struct ScreenStreamConfiguration {
    // Exactly one source: a window (windowID != 0) or a display area (sourceRect, in root pixels).
    std::uint32_t windowID = 0;
    PixelRect sourceRect;
    int width = 1920;  // output frame size in pixels
    int height = 1080;
    int frameRate = 50;
    bool showsCursor = false;
    // Windows carrying this X property (any type, any value) are left out of display and area
    // frames. Empty: nothing is left out.
    std::string exclusionProperty;
    // Windows of these processes are left out of display and area frames too.
    std::vector<std::int64_t> excludedProcessIDs;
    // Asked on the capture thread before a change is captured: false when the consumer would
    // drop the frame (its writer is behind, the recording is paused or stopping). The picture
    // is then not read at all and the change stays pending for the next tick. None: always.
    std::function<bool()> acceptsFrame;
};

// What the ticks of a stream did. Every tick ends in exactly one of: a complete frame, an idle
// tick (nothing changed, or the picture read equals the last one delivered), or a change left
// pending (no buffer, consumer not ready, grab failed, the compositing manager not there yet).
// Setting $VISTREL_CAPTURE_TICK_LOG to a file name makes the stream write one line per tick
// there (see X11ScreenStream.cpp) for a closer look at where changes go.
struct ScreenStreamStatistics {
    std::uint64_t ticks = 0;              // capture intervals that passed
    std::uint64_t completeFrames = 0;     // frames delivered with a picture
    std::uint64_t idleFrames = 0;         // frames delivered without a picture (every other tick)
    std::uint64_t changedTicks = 0;       // ticks that found damage or a moved pointer
    std::uint64_t skippedNoBuffer = 0;    // changes not captured because every buffer was held
    std::uint64_t skippedNotReady = 0;    // changes not captured because the consumer could not take them
    std::uint64_t failedGrabs = 0;        // changes whose pixels could not be read
    std::uint64_t lateTicks = 0;          // intervals missed because a capture took too long
    std::uint64_t unchangedPictures = 0;  // pictures read that equalled the last one delivered (idle)
    // Changes not captured yet because the compositing manager had not drawn them beside what
    // the picture composes beneath kept-out windows.
    std::uint64_t waitedForManager = 0;
    // Pictures taken before the compositing manager had drawn the changes of the windows beneath
    // kept-out ones: there they show the windows as the X server has them, a moment ahead of the
    // screen beside.
    std::uint64_t composedAhead = 0;
};

class ScreenStream {
public:
    using FrameHandler = std::function<void(ScreenFrame)>;
    // Called once, on the capture thread, when the stream stops by itself.
    using ErrorHandler = std::function<void(const std::string& reason)>;

    virtual ~ScreenStream() = default;
    // Starts the capture thread. Throws ScreenStreamError when the source cannot be captured.
    virtual void start() = 0;
    // Stops the capture thread and waits for it; no handler runs after it returns.
    virtual void stop() = 0;
    virtual ScreenStreamStatistics statistics() const = 0;
};

// Frames are delivered on the stream's own capture thread, at most `frameRate` per second.
// A stream of the display a standby keeps buffers for (see ScreenStandby) takes them over.
std::unique_ptr<ScreenStream> makeScreenStream(const ScreenStreamConfiguration& configuration,
                                               ScreenStream::FrameHandler onFrame,
                                               ScreenStream::ErrorHandler onError);

// Keeps what the first picture of the next screen stream waits for ready while no recording runs:
// the server writes a picture into fresh shared memory (MIT-SHM) page by page as the kernel hands
// it out, which held the first picture up by 60 ms and more, by as much again under a compositing
// manager (whose start reads the screen twice). A standby keeps a connection with buffers of the
// size asked for that the server has written once (two under a compositing manager, one without),
// and a stream made meanwhile on the same display whose pictures fit takes them over. They are
// made on a thread of the standby's own, so no caller waits for the X server; at rest nothing
// wakes.
class ScreenStandby {
public:
    virtual ~ScreenStandby() = default;
    // Keeps buffers for pictures of `width` × `height` pixels ready: made anew when a stream took
    // the last ones; 0 × 0: nothing is kept, the buffers are let go.
    virtual void keep(int width, int height) = 0;
    // Whether buffers of the size last asked for are ready on $DISPLAY now (made, not taken).
    virtual bool ready() const = 0;
};

std::unique_ptr<ScreenStandby> makeScreenStandby();

}  // namespace vistrel::platform
