#pragma once

// The X server's own time stamps (for the X11 layer's own sources only). The server stamps its
// events, the damage notifications among them, in milliseconds of a 32-bit clock that wraps;
// a server on Linux counts them on CLOCK_MONOTONIC, the clock every sample of a recording
// carries. `ServerClock` checks once that the server's clock is ours, and then turns a stamp
// into monotonic nanoseconds.

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace vistrel::platform {

// The server's time now, over a connection: the stamp of the XFixes notification that a selection
// of ours (`_VISTREL_SERVER_TIME`) changed owner (to none), our own change's and no other
// client's. No window comes or goes: a compositing manager hears of every top-level window made
// and destroyed, and xcompmgr, told of a short-lived one as it drew, at times left the next change
// of the screen undrawn for as long as nothing else happened.
class ServerTimeProbe {
public:
    // Asks for the selection's notifications; unusable without XFIXES.
    explicit ServerTimeProbe(xcb_connection_t* connection);
    bool usable() const { return notifyType_ != 0; }
    // None when the server does not answer. Takes the connection's events meanwhile: a connection
    // of the probe's own.
    std::optional<std::uint32_t> now();

private:
    xcb_connection_t* connection_;
    std::uint32_t selection_ = 0;
    std::uint8_t notifyType_ = 0;
};

class ServerClock {
public:
    // Asks the server of $DISPLAY for its time (a change of a selection of its own that no other
    // client hears of, over a connection of its own, so that no other reader's events are taken;
    // no window is made, which a compositing manager would hear of) and compares it with
    // CLOCK_MONOTONIC. A server that counts otherwise (another machine's) gives a clock that
    // converts nothing.
    static ServerClock measure();
    // A clock known to be the server's (tests).
    static ServerClock sameAsMonotonic() { return ServerClock(true); }
    ServerClock() = default;

    bool usable() const { return usable_; }

    // The monotonic time of a server stamp taken at or before `now` (monotonic nanoseconds): the
    // middle of the millisecond it names, never after `now`. None when the clock is not usable or
    // the stamp lies more than a minute before `now` or after it (not a recent stamp).
    std::optional<std::int64_t> toMonotonicNanos(std::uint32_t serverMilliseconds, std::int64_t now) const;

private:
    explicit ServerClock(bool usable) : usable_(usable) {}
    bool usable_ = false;
};

}  // namespace vistrel::platform
