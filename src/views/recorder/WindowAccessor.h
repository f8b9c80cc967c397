#pragma once

#include <QPointer>
#include <QWidget>

namespace vistrel::views {

// An invisible widget that the recorder window's content carries as its background. Once it is
// in a window (on the next turn of the event loop) it turns that window into the floating
// recorder bar: no frame, title or window buttons, no shadow, a window the window manager does
// not manage (override-redirect), kept above every window it manages, a focused full-screen
// window included (designkit::orvaneKeepAboveManagedWindows), and so on every desktop and in no
// taskbar (the EWMH states that say so are set too), kept out of captures, movable by dragging
// its background, and placed centred 33 points below the top of its screen; other windows open
// clear of it (`keepNewWindowsClearOf`). A click on it gives it the keyboard unless a full-screen
// window holds it. From then on it raises the window again whenever the current desktop changes,
// for as long as the window exists: the watch is removed together with the window.
class WindowAccessor : public QWidget {
    Q_OBJECT
public:
    explicit WindowAccessor(QWidget* parent = nullptr);
    ~WindowAccessor() override;

    // The window that has been set up; null until then.
    QWidget* configuredWindow() const { return window_; }
    // How often the window was raised because the desktop changed.
    int desktopRaiseCount() const { return raiseCount_; }

    // Moves the window so that its contents (the window less its contents margins, the room
    // for a shadow) are centred horizontally within its screen's available area and their top
    // edge lies `topInset` points below the top of the screen. A shown window's screen is the
    // monitor its centre lies on, if any. Keeps its size. A window whose
    // layout fixes its size is moved only while it has that size (a size the window system
    // reports meanwhile is one it had before). Without a screen nothing changes.
    static void positionNearNotch(QWidget* window);
    static constexpr int menuBarAllowance = 25;
    static constexpr int gapBelowMenuBar = 8;
    static constexpr int topInset = menuBarAllowance + gapBelowMenuBar;
    // Among the windows kept above the managed ones, the bar lies above the webcam preview
    // (whose rank is lower): the bar's clicks matter more.
    static constexpr int kStackingRank = 1;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class DesktopWatch;
    void scheduleSetUp();
    void setUp();
    void applyDesktopProperties();
    void raiseAgain();

    QPointer<QWidget> window_;
    DesktopWatch* watch_ = nullptr;
    bool setUpScheduled_ = false;
    int raiseCount_ = 0;
    QPoint grabOffset_;
    bool manualDrag_ = false;
};

}  // namespace vistrel::views
