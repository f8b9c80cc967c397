#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QString>

class QScreen;
class QWidget;

namespace vistrel::views {

// What a new window has on its screen: the available area (the screen less the desktop's
// panels), the always-on-top recorder bar's window that windows stay clear of (empty without
// one) and the frame the window manager puts around the window (its title bar and borders).
struct WindowRoom {
    QRect area;
    QRect keepClear;
    QMargins frame;
};

// Where a new window opens: the window's own rectangle (without the frame) for a window that
// asks for `size` and can be no smaller than `minimum`. The window with its frame lies in the
// part of the area beside the bar's strip (the area's whole width along the bar) that holds its
// minimum, the taller part when both do; in the whole area when neither does. It is no larger than that part
// and no smaller than its minimum; centred in the part, or, when `framePosition` (where the frame's top left
// corner was asked to go) is given, moved the least to lie in it. A window whose minimum is larger than the
// area keeps its top left corner in it, so that its title bar stays on the screen.
QRect newWindowGeometry(const WindowRoom& room, const QSize& size, const QSize& minimum,
                        std::optional<QPoint> framePosition = std::nullopt);

// How Qt turns a window's points on a screen into the X server's pixels: each position (from the
// screen's origin, the same in points and pixels) and each size is multiplied by the screen's ratio
// and rounded on its own, half up. At a fractional ratio the two roundings of a rectangle may add
// up to a pixel past where its points end (613 points from point 107 at 1.5 are 920 pixels from
// pixel 161: one past a 720-point, 1080-pixel screen); and the screen's areas in points are
// themselves rounded from its pixels.
struct PixelGrid {
    double ratio = 1;
    QPoint origin;

    static PixelGrid of(const QScreen* screen);
    // The pixels a window whose rectangle is `points` covers.
    QRect pixels(const QRect& points) const;
    // The points Qt makes of an area of the screen's pixels (its available area).
    QRect points(const QRect& pixels) const;
    // The pixels of an area of the screen that Qt gives in points rounded from them: `known` (as
    // the X server has it) where Qt makes `area` of it; else those `area` surely covers (where
    // more than one pixel rounds to an edge, the one inside).
    QRect areaPixels(const QRect& area, const std::optional<QRect>& known = std::nullopt) const;
    // The points of an area's `pixels` in which every window lies whole on them.
    QRect wholeOn(const QRect& pixels) const;
    // `points` grown at the bottom to the first point where a window's pixels begin below all of
    // its own pixels: a window kept below it never covers a pixel of it.
    QRect clearOfPixels(const QRect& points) const;
};

// The screen's available area (the screen less the desktop's panels), in points, in which every
// window lies whole on the area's pixels: at a fractional scale, up to a point less at its ends.
QRect availableArea(const QScreen* screen);

// The screen a shown window stands on: the one its centre lies on (Qt gives a window whose
// screen went to the primary one, which need not be where it stands), else the one Qt gives it,
// else the primary screen.
QScreen* screenWhereItStands(const QWidget* window);

// A window's title as its title bar shows it, for the log: Qt's placeholder "[*]" taken out, or
// shown as "*" while the window has unsaved changes.
QString shownWindowTitle(const QWidget* window);

// Whether a shown window, with the frame the window manager gives it, lies whole on the available
// area of the screen it stands on, as the X server has it.
bool liesWholeOnItsScreen(const QWidget* window);

// Calls `changed` on the next turn after the screens changed as RandR changes them: a new size, a
// monitor set up or removed, another primary one, a panel taking or giving back room. Qt's screens
// report one change in several signals; they are followed once. Goes with `parent`.
class ScreenChangeWatch : public QObject {
public:
    ScreenChangeWatch(std::function<void()> changed, QObject* parent);

private:
    void follow(QScreen* screen);
    void schedule();
    std::function<void()> changed_;
    bool pending_ = false;
};

// Gives a top-level window that has not been shown yet its first place: centred on the available
// area of `screen` (the primary screen when none is given), clear of the bar, from the size it
// was given or, when none was, the size its contents ask for. When the application keeps its
// windows on screen (`WindowPlacementGuard`), the window is centred again when it is first
// shown, with its frame then known.
void placeNewWindow(QWidget* window, QScreen* screen);

// The room a shown window has to grow into on its screen: the available area, or, for a window
// that lies clear of the bar's strip, the part of the area on its side of the strip.
QRect availableRoom(const QWidget* window);

// The window that new windows keep clear of where they fit beside it: the recorder bar, its
// whole window (its face and the room around it for the face's shadow, which keeps them apart),
// at the tallest it has been shown: a window opened while a recording shows the bar's short
// face stays clear of the toolbar that comes back when the recording ends. Held until it is
// destroyed; null for none.
void keepNewWindowsClearOf(QWidget* bar);
// That window on `screen` (its whole rectangle) while it is shown there; empty otherwise.
QRect keptClearOn(const QScreen* screen);

// Keeps every top-level window the application shows whole on the available area of its screen
// and clear of the bar: when a window (also a dialog, an alert or a sheet) is about to be mapped
// for the first time, it takes its place by `newWindowGeometry`, with the frame the window
// manager says it will give it (asked before the window is mapped). A window placed by
// `placeNewWindow`, or placed by nobody, is centred; any other keeps the place it asked for as
// far as the room allows. A window whose content is a `WindowContentScrollArea` is given the room
// beside the bar as the most it takes (`setRoom`): where its least size is larger it opens as large
// as that room, and content that grows later (a recording chosen, a tab opened) scrolls in the
// window rather than growing it past the room. The place is worked out on the screen's pixels
// (`PixelGrid`): at a fractional scale the window lies whole on the area's pixels, and its size
// in pixels is one of the steps the window manager sizes it in (Qt asks for steps of 2 pixels at
// 1.5), which spares it a resize the window manager would make while the window is not yet
// mapped (openbox then moves the window to the screen's corner).
// When the screens change (a new size, a monitor set up or removed, a panel), every window it
// placed that the change took off the available area of the screen it stands on is placed
// again: moved the least and, where needed, made smaller (its content scrolls) to lie whole on the
// area, clear of the bar where it fits. Windows that still lie whole stay where they are, and so
// does a window the user moved partly off the screen while the part they left on the area
// still lies on it (a panel's strip changing at the bottom leaves one moved off at the side).
// Popups, tool tips, windows the window manager does not manage and the bar itself are left
// alone. Installed on the application for as long as it exists.
class WindowPlacementGuard : public QObject {
    Q_OBJECT
public:
    explicit WindowPlacementGuard(QObject* parent = nullptr);
    ~WindowPlacementGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first place of a window about to be shown.
    void place(QWidget* window);
    // Places `window` on `screen`, its frame's top left corner moved the least from `asked`
    // (none: centred).
    void placeOn(QWidget* window, QScreen* screen, std::optional<QPoint> asked);
    // Places again every window shown that the change of the screens took off its screen.
    void keepWindowsOnScreen();

    // The available area of each screen (pixels) as the last change of the screens left it.
    std::vector<QRect> areas_;
};

// The whole content of a window (or a sheet's form) that must open on small screens too: laid
// out at the content's own size hints, it scrolls only when the content needs more than the room
// its window has on the screen (`setRoom`, which the placement calls). A scroll bar then takes
// room beside the content, not from it. Clear: the window's background shows through.
class WindowContentScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit WindowContentScrollArea(QWidget* content, QWidget* parent = nullptr);

    // Shows `content` (owned from now on) in place of the content before, which is handed back
    // to the caller.
    QWidget* replaceContent(QWidget* content);

    // The most its window has on the screen: neither size hint asks for more. None by default.
    void setRoom(const QSize& room);
    std::optional<QSize> room() const { return room_; }

    // Where the area shares its window with parts that stay in place beside or above it (a
    // header, a sidebar), its least size is only what its scroll bars need: the window may be as
    // small as those parts allow, the content scrolling in the rest. Off by default: the area
    // asks for the content's least size (up to the room).
    void setLeastToScrollBars(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // The room was set: content that fits itself to it (a column giving up width) does so now,
    // before the window's least size is taken.
    void roomChanged(const QSize& room);

private:
    QSize fitted(QSize hint) const;
    std::optional<QSize> room_;
    bool leastToScrollBars_ = false;
};

}  // namespace vistrel::views
