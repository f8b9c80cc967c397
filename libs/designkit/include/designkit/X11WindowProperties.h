#pragma once

// Properties of X windows for the kit and the windows drawn with it (a window's chrome, the
// capture-exclusion mark, the compositor check), over the client's own connection — Qt's
// (QNativeInterface::QX11Application::connection()) for Qt's windows, so requests keep their
// order with Qt's own. No X header: windows and atoms are plain numbers. The application's core
// reads the screen over connections of its own and does not use this class.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

struct xcb_connection_t;

namespace vistrel::platform {

class X11WindowProperties {
public:
    explicit X11WindowProperties(xcb_connection_t* connection) : c_(connection) {}

    // The atom named `name`, made when the server does not know it yet; 0 without an answer.
    std::uint32_t atom(std::string_view name) const;

    // Replaces `property` with 32-bit CARDINALs. `checked`: waits for the server's answer, so
    // the property is there before any later request of any client; false when refused.
    bool setCardinals(std::uint32_t window, std::string_view property,
                      const std::vector<std::uint32_t>& values, bool checked = false) const;
    // The ATOM list `window` carries under `property`; empty when it carries none.
    std::vector<std::uint32_t> atoms(std::uint32_t window, std::string_view property) const;

    // EWMH: adds the states named (e.g. "_NET_WM_STATE_ABOVE") to the window's _NET_WM_STATE,
    // keeping the others. A window manager reads the property when it maps the window; a
    // running one takes changes to a mapped window only as client messages, also sent when
    // `mapped`.
    void addWindowStates(std::uint32_t window, std::initializer_list<std::string_view> states,
                         bool mapped) const;
    // EWMH: the frame (left, right, top, bottom) the window manager will put around `window`,
    // asked for before the window is mapped (_NET_REQUEST_FRAME_EXTENTS; the window's type and
    // decoration hints are set by then) and waited for at most `limitMs`. None without a window
    // manager that answers such requests, or when it has not answered in time.
    std::optional<std::array<std::uint32_t, 4>> requestFrameExtents(std::uint32_t window, int limitMs) const;
    // EWMH: the desktop a window is on (0xFFFFFFFF: every desktop), the same way.
    void setDesktop(std::uint32_t window, std::uint32_t desktop, bool mapped) const;

    // Whether a client owns the selection `name` ("_NET_WM_CM_S0": a compositing manager runs
    // on the first screen).
    bool selectionOwned(std::string_view name) const;

    // Asks the server to keep the picture of every top-level window in a pixmap of its own
    // (Composite, automatic redirection: the screen looks the same) for as long as this
    // connection lasts. A display recording that leaves windows out composites the others from
    // those pixmaps. Were they made only when a recording starts, each would begin as a copy of
    // the screen under it — the windows above it included, excluded ones too — until its client
    // repaints. False without the Composite extension or when the server refuses.
    bool keepTopLevelWindowsRedirected() const;

    // Gives `window` the screen's default colormap when it uses the screen's default visual and
    // carries a colormap of its own (Qt's xcb platform makes one per visual and gives it to every
    // window). The screen shows such a window the same either way; but programs that read the
    // screen window by window, as `xwd -root` does, read every window whose colormap differs
    // from the root's out of that window itself, over its whole rectangle: its shape ignored,
    // and black where the server keeps no picture of it. A window of another visual (32-bit,
    // for a compositing manager) keeps its own. False when the window is gone.
    bool useDefaultColormap(std::uint32_t window) const;

    void flush() const;

    // The atom of a PropertyNotify event handed to a Qt native event filter
    // ("xcb_generic_event_t"); none for any other event.
    static std::optional<std::uint32_t> propertyNotifyAtom(const void* event);

    static constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

private:
    void sendToRoot(std::uint32_t window, std::uint32_t type, std::uint32_t d0, std::uint32_t d1,
                    std::uint32_t d2) const;

    xcb_connection_t* c_;
};

}  // namespace vistrel::platform
