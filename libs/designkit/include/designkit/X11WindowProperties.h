#pragma once

// The design kit's X11 layer: every X request of the kit and of the windows drawn with it goes
// through this header (implemented in X11WindowProperties.cpp, the one file that calls XCB).
// `X11WindowProperties` works on windows over a client's connection — Qt's
// (QNativeInterface::QX11Application::connection()) for Qt's windows, so requests keep their
// order with Qt's own: a window's chrome, shape and stacking, the capture-exclusion mark, the
// compositor check. `X11Connection` is a connection of the kit's own that hears what happens on
// the screen. No X header: windows and atoms are plain numbers. The application's core reads the
// screen over connections of its own and does not use this layer.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct xcb_connection_t;

namespace vistrel::platform {

// A rectangle in a window's pixels.
struct X11Rectangle {
    int x = 0, y = 0, width = 0, height = 0;
};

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
    // The same request, not waited for: whether it was sent (a window manager runs that names it
    // among those it supports). Its answer is read by `frameExtents`.
    bool sendFrameExtentsRequest(std::uint32_t window) const;
    // The frame (left, right, top, bottom) the window manager has set on `window`; none yet.
    std::optional<std::array<std::uint32_t, 4>> frameExtents(std::uint32_t window) const;
    // A window of the client's own on the root window, never mapped (nothing sees it), and its end;
    // 0 without a connection.
    std::uint32_t createHiddenWindow() const;
    void destroyWindow(std::uint32_t window) const;
    // ICCCM: the steps in which a window manager sizes `window` (WM_NORMAL_HINTS' resize
    // increments, counted from its base size, or from its least size when it names no base):
    // a size between two steps is cut down to the one below. None when the window asks for none.
    struct SizeSteps {
        std::uint32_t baseWidth = 0, baseHeight = 0, widthStep = 1, heightStep = 1;
    };
    std::optional<SizeSteps> sizeSteps(std::uint32_t window) const;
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

    // Sets the window's input shape: only these rectangles take clicks (the rest lets them
    // through to what lies beneath).
    void setInputShape(std::uint32_t window, const std::vector<X11Rectangle>& rectangles) const;
    // The window's rectangle on the root window (its own, without a window manager's frame);
    // none when it is gone.
    std::optional<X11Rectangle> rectangleOnRoot(std::uint32_t window) const;
    // The window's width in pixels; none when it is gone.
    std::optional<std::uint32_t> width(std::uint32_t window) const;
    void setWidth(std::uint32_t window, std::uint32_t width) const;

    // The root window of the first screen.
    std::uint32_t root() const;
    // EWMH: the work area the window manager leaves windows (the screen less the panels' struts;
    // _NET_WORKAREA, its first desktop's, as Qt reads it); none without a window manager.
    std::optional<X11Rectangle> workArea() const;
    // The ids this connection gives its windows: those whose bits under `mask` are `base`.
    struct WindowIds {
        std::uint32_t base = 0, mask = 0;
    };
    WindowIds windowIds() const;
    // The viewable input-output children of `window`, bottom to top, each with whether it is
    // override-redirect (no window manager manages it).
    struct StackedWindow {
        std::uint32_t id = 0;
        bool overrideRedirect = false;
    };
    std::vector<StackedWindow> viewableChildren(std::uint32_t window) const;
    // The children of each window, bottom to top (none for a window gone), asked in one round trip.
    std::vector<std::vector<std::uint32_t>> children(const std::vector<std::uint32_t>& windows) const;
    // Whether each window carries the property `atom`, asked in one round trip.
    std::vector<bool> carry(const std::vector<std::uint32_t>& windows, std::uint32_t atom) const;
    // The WINDOW list `window` carries under `property`; empty when it carries none.
    std::vector<std::uint32_t> windows(std::uint32_t window, std::string_view property) const;
    // Stacks `window` directly above its sibling `sibling`.
    void stackAbove(std::uint32_t window, std::uint32_t sibling) const;
    // ICCCM: names `owner` the window that `window` (a dialog of it) stands for (WM_TRANSIENT_FOR):
    // a window manager keeps `window` above `owner`. A running one takes the change at once.
    void setTransientFor(std::uint32_t window, std::uint32_t owner) const;

    void flush() const;

    // The atom of a PropertyNotify event handed to a Qt native event filter
    // ("xcb_generic_event_t"); none for any other event.
    static std::optional<std::uint32_t> propertyNotifyAtom(const void* event);
    // The window a DestroyNotify event handed to such a filter tells of (destroyed by this client
    // or by another one); none for any other event.
    static std::optional<std::uint32_t> destroyNotifyWindow(const void* event);

    static constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

private:
    void sendToRoot(std::uint32_t window, std::uint32_t type, std::uint32_t d0, std::uint32_t d1,
                    std::uint32_t d2) const;

    xcb_connection_t* c_;
};

// A connection of the kit's own to the display Qt opened ($DISPLAY), closed when it goes. It hears
// what it was asked to watch on the first screen; its events are read without waiting
// (`readEvents`) whenever its file descriptor has something to read.
class X11Connection {
public:
    // None when the server cannot be reached.
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    X11WindowProperties properties() const { return X11WindowProperties(c_); }
    int fileDescriptor() const;
    // The connection has failed (the server went away): it hears nothing more.
    bool broken() const;

    // Hears the owner of the selection `name` change from now on (XFixes; nothing without it).
    // Returns whether a client owns it now.
    bool watchSelectionOwner(std::string_view name);
    // Hears the root's children change from now on: created, mapped, unmapped, moved, resized,
    // restacked, reparented or destroyed (SubstructureNotify).
    void watchRootChildren();

    // What the events that have arrived tell (each read once).
    struct Heard {
        bool childrenChanged = false;
        std::optional<bool> selectionOwned;  // the last change of the watched selection's owner
    };
    Heard readEvents();

private:
    explicit X11Connection(xcb_connection_t* connection) : c_(connection) {}

    xcb_connection_t* c_;
    std::uint32_t root_ = 0;
    std::uint32_t selection_ = 0;
    std::uint8_t xfixesEvent_ = 0;  // 0: no XFixes
};

}  // namespace vistrel::platform
