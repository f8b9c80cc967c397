#pragma once

// Small windows that float over the desktop, cut by their mask (QWidget::setMask) to what they
// paint — the recorder bar, its popovers, the webcam preview and tooltip pills — and how they
// stay above the other windows.

#include <QWidget>

namespace vistrel::designkit {

// A top-level window shaped to what it paints (its mask, or its face: setFace). Without a
// compositing manager it is an opaque window of the screen's own visual: the screen, and every
// program that reads it (a plain read of the root, or window by window as `xwd -root` does),
// show it as it painted itself in its shape with the desktop around it. While a compositing
// manager runs it has an alpha channel (32 bits): a manager may draw a box-shaped shadow under
// every window without one (`xcompmgr -c`), and it would show through the margins the shape
// cuts away. When a manager starts or stops, the native window is made anew with the other
// visual (hidden and shown again at the same place). Each native window asks compositing
// managers for no shadow (_COMPTON_SHADOW = 0, which picom reads, also for windows with an
// alpha channel). As a child widget (a pill inside its window) it is a plain widget.
class OrvaneShapedWindow : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneShapedWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // True while the native window is being made anew: the hide and show it goes through then
    // are not the user's.
    bool isBeingRemade() const { return remaking_; }
    // How often the native window was made anew for a compositing manager that came or went.
    int remakeCount() const { return remakes_; }

    // The window's face (in the widget's coordinates): what takes clicks and what always shows.
    // Without a compositing manager the window is cut to it (QWidget::setMask), and what is
    // painted around it never shows. With one the whole window shows through its alpha channel,
    // so that a soft shadow painted around the face shows fading into what lies beneath (its
    // transparent pixels show what lies beneath as it is), and only the face takes clicks (the
    // window's X input shape). As a child widget it is masked to the face.
    void setFace(const QRegion& face);

protected:
    bool event(QEvent* event) override;

private:
    void followCompositor();
    void setAlphaChannel(bool alpha);
    void applyFace();
    void applyInputShape();
    void prepareNativeWindow();
    void clearStaleShadow();

    QRegion face_;
    bool hasFace_ = false;
    bool staleShadowPossible_ = false;  // a native window with an alpha channel, not yet on screen

    bool remaking_ = false;
    int remakes_ = 0;
    bool noSystemBackground_ = false;  // as the window was made, without an alpha channel
    WId prepared_ = 0;  // the native window last prepared
};

// Keeps `window`, which the window manager does not manage (Qt::X11BypassWindowManagerHint),
// above every window it manages — a focused full-screen window too, which window managers stack
// above all their other windows, whatever layer the others asked for — for as long as `window`
// exists: whenever the stacking of the screen's windows changes, the application's unmanaged
// windows that lie below a managed one are put back above the topmost. Among the windows kept this
// way, one of a lower `rank` lies below one of a higher; the application's other unmanaged
// windows (popups, menus, tool tips) lie above them all, in their order. Other clients' unmanaged
// windows (their menus, a screen locker) are left alone. Nothing happens off X11.
void orvaneKeepAboveManagedWindows(QWidget* window, int rank);

// Whether the window that holds the keyboard is a full-screen window (the window manager's active
// window is in _NET_WM_STATE_FULLSCREEN). A click on a floating window leaves the keyboard with
// it: taking it away would also have the window manager stack it like any other window.
bool keyboardHeldByFullScreenWindow();

// How often the application's unmanaged windows were put back above a managed one (tests).
int managedWindowRestackCount();

}  // namespace vistrel::designkit
