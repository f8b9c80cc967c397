#pragma once

// Whether a compositing manager has drawn what the server did (for the X11 layer's own sources
// only). A manager draws a change when it gets to it: the screen shows the server's windows as
// they were a moment ago. To know when it has caught up, the stream keeps a window of one
// transparent pixel while a manager runs and repaints it: the manager draws that pixel after
// everything the server told it before, and the root's damage there, reported after the request,
// says so. A manager may draw the pixel in a repaint it began before it read the request (picom's
// glx back end repaints the whole screen), so the repaint after the first one answers (the first
// alone when no second comes within 0.1 s: picom at times leaves a pixel that a kept-out window
// covers unpainted).
//
// The pixel takes no clicks, casts no shadow (picom's property; xcompmgr casts none for 32-bit
// windows), no window manager manages it, and it lies beneath a kept-out window where there is
// one, so that not even a program that reads the screen window by window (xwd) sees it.

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>

#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {

class ManagerSync {
public:
    // `requests`: the numbers of the connection's requests, widened by its owner too.
    ManagerSync(xcb_connection_t* connection, xcb::RequestNumbers& requests, const xcb_screen_t* screen,
                const PixelRect& area);
    ~ManagerSync();
    ManagerSync(const ManagerSync&) = delete;
    ManagerSync& operator=(const ManagerSync&) = delete;

    // The pixel's window: the owner's own, neither recorded nor kept out.
    xcb_window_t window() const { return window_; }
    // A manager started or ended: the pixel shows only while one runs; questions on their way go.
    void setRunning(bool running);
    bool running() const { return running_; }

    // Whether a question is on its way, and when the last one was asked (monotonic nanoseconds).
    // A question unanswered for a second is dropped (the window the pixel was to lie beneath may
    // have gone before the server placed it): it is asked again, the pixel placed anew.
    bool asking(std::int64_t now);
    std::int64_t lastAskedAt() const;
    // Asks the manager to draw the pixel again, at `pixel` beneath `above` (none: beneath every
    // window).
    void ask(const PixelRect& pixel, xcb_window_t above, std::int64_t now);
    // The root was damaged within `rect`, reported after the request numbered `request`: the
    // monotonic time of the latest question this answers (0: none).
    std::int64_t damaged(const PixelRect& rect, std::uint64_t request, std::int64_t now);
    // The latest question whose first repaint came long enough ago that no second will: it is
    // answered by that one (0: none).
    std::int64_t answerUnrepeated(std::int64_t now);
    // Whether `rect` is the pixel alone (its repaint shows nothing).
    bool isPixel(const PixelRect& rect) const;

private:
    struct Question {
        std::uint64_t request = 0;     // the request after asking (widened)
        std::int64_t askedAt = 0;      // monotonic nanoseconds
        std::int64_t repaintedAt = 0;  // a first repaint was seen then, another asked for
    };
    // Repaints the pixel; the number of the request after it.
    std::uint64_t repaint();

    xcb_connection_t* c_;
    xcb::RequestNumbers& requests_;
    xcb_window_t window_ = 0;
    xcb_colormap_t colormap_ = 0;
    bool running_ = false;
    PixelRect pixel_;
    xcb_window_t above_ = XCB_NONE;
    std::deque<Question> questions_;  // asked for, not yet seen, by request
};

}  // namespace vistrel::platform
