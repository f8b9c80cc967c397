#include "views/components/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLayout>
#include <QLayoutItem>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include "core/support/Log.h"
#include "designkit/X11WindowProperties.h"

namespace vistrel::views {
namespace {

// Set by `placeNewWindow` on a window to be centred when it is first shown.
constexpr char kCentredProperty[] = "vistrelPlaceCentred";
// Set on a QWindow once the guard has placed it: it is placed once, on its first showing.
constexpr char kPlacedProperty[] = "vistrelPlaced";
// How long a first showing waits at most for the window manager to say how large the frame will
// be: a busy machine slows the window manager down, and a wrong frame puts the title bar under
// the bar or off the screen. One that did not answer in time is not waited for again until it
// answers.
constexpr int kFrameAnswerLimitMs = 5000;

QPointer<QWidget>& keptClear() {
    static QPointer<QWidget> bar;
    return bar;
}

// The tallest the bar's window has been while shown (the toolbar; a recording shows a shorter
// face at the same top).
int& tallestBar() {
    static int height = 0;
    return height;
}

void noteBarHeight(const QWidget* bar) {
    if (bar->isVisible()) tallestBar() = std::max(tallestBar(), bar->frameGeometry().height());
}

// Follows the bar's height as it is shown and resized.
class BarWatch : public QObject {
public:
    explicit BarWatch(QWidget* bar) : QObject(bar) { bar->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            noteBarHeight(static_cast<QWidget*>(watched));
        return false;
    }
};

// The start of a span of `length` in [start, start + room): centred, or `asked` moved the least
// to lie in it; `start` when it does not fit.
int spanStart(int start, int room, int length, std::optional<int> asked) {
    if (length >= room) return start;
    if (asked) return std::clamp(*asked, start, start + room - length);
    return start + (room - length) / 2;
}

bool holds(const QRect& part, const QSize& outer) {
    return part.width() >= outer.width() && part.height() >= outer.height();
}

// The bar's window on `screen` while it is shown (or about to be: set up and never hidden).
QRect keepClearOn(const QScreen* screen, const QWidget* window) {
    const QWidget* bar = keptClear();
    if (!bar || bar == window || bar->screen() != screen) return {};
    if (!bar->isVisible() && bar->testAttribute(Qt::WA_WState_ExplicitShowHide)) return {};
    noteBarHeight(bar);
    QRect clear = bar->frameGeometry();
    clear.setHeight(std::max(clear.height(), tallestBar()));
    return clear;
}

// The frame the window manager will give `window` (already created), in the window's points.
std::optional<QMargins> askFrame(QWidget* window) {
    QWindow* handle = window->windowHandle();
    if (!handle || !handle->handle() || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return {};
    static bool answers = true;
    QElapsedTimer clock;
    clock.start();
    const auto extents = platform::X11WindowProperties(x11->connection())
                             .requestFrameExtents(static_cast<std::uint32_t>(handle->winId()),
                                                  answers ? kFrameAnswerLimitMs : 0);
    if (!extents) {
        if (clock.elapsed() >= kFrameAnswerLimitMs) answers = false;
        return {};
    }
    answers = true;
    // The server counts device pixels; a part of a point still needs its whole point.
    const double ratio = std::max(1.0, handle->devicePixelRatio());
    const auto points = [ratio](std::uint32_t pixels) { return static_cast<int>(std::ceil(pixels / ratio)); };
    return QMargins(points((*extents)[0]), points((*extents)[2]), points((*extents)[1]),
                    points((*extents)[3]));
}

// The frame of a window of this kind: asked for, or, when the window manager did not answer, the
// last answer for a window with (or without) a title bar.
QMargins frameOf(QWidget* window) {
    static std::optional<QMargins> lastFramed, lastFrameless;
    std::optional<QMargins>& last =
        window->windowFlags() & Qt::FramelessWindowHint ? lastFrameless : lastFramed;
    if (const auto asked = askFrame(window)) last = *asked;
    return last.value_or(QMargins());
}

bool isPlacedByGuard(const QWidget* window) {
    if (!window || !window->isWindow() || window == keptClear().data()) return false;
    if (window->testAttribute(Qt::WA_DontShowOnScreen)) return false;
    if (window->windowFlags() & Qt::X11BypassWindowManagerHint) return false;
    switch (window->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Tool:
            return true;
        default:  // popups, tool tips, splash screens, the desktop
            return false;
    }
}

// The part of the area beside the bar's strip that holds a window of `outerMinimum` (with its
// frame): the taller of the two when both do, the whole area when neither does.
QRect windowPart(const WindowRoom& room, const QSize& outerMinimum) {
    const QRect& area = room.area;
    if (room.keepClear.isEmpty()) return area;
    const int stripTop = room.keepClear.top();
    const int stripBottom = room.keepClear.bottom();
    if (stripBottom < area.top() || stripTop > area.bottom()) return area;
    const QRect above(area.left(), area.top(), area.width(), std::max(0, stripTop - area.top()));
    const QRect below(area.left(), stripBottom + 1, area.width(), std::max(0, area.bottom() - stripBottom));
    const bool aboveHolds = holds(above, outerMinimum), belowHolds = holds(below, outerMinimum);
    if (aboveHolds && belowHolds) return above.height() > below.height() ? above : below;
    if (belowHolds) return below;
    if (aboveHolds) return above;
    return area;
}

std::string describe(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           "," + std::to_string(r.y());
}

}  // namespace

QRect newWindowGeometry(const WindowRoom& room, const QSize& size, const QSize& minimum,
                        std::optional<QPoint> framePosition) {
    const QSize outerMinimum = minimum.grownBy(room.frame);
    const QRect part = windowPart(room, outerMinimum);
    const QSize outer = size.grownBy(room.frame).boundedTo(part.size()).expandedTo(outerMinimum);
    const int x = spanStart(part.x(), part.width(), outer.width(),
                            framePosition ? std::optional<int>(framePosition->x()) : std::nullopt);
    const int y = spanStart(part.y(), part.height(), outer.height(),
                            framePosition ? std::optional<int>(framePosition->y()) : std::nullopt);
    return QRect(QPoint(x, y), outer) - room.frame;
}

void placeNewWindow(QWidget* window, QScreen* screen) {
    if (!window) return;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // A window nobody sized takes the size of its contents when it is shown: take it now.
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    window->setScreen(screen);
    // The frame is not known before the window manager has been asked, on the first showing,
    // where the window is centred again with it.
    const WindowRoom room{screen->availableGeometry(), keepClearOn(screen, window), {}};
    window->setGeometry(newWindowGeometry(room, window->size(), minimum));
    window->setProperty(kCentredProperty, true);
}

QRect availableRoom(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) return {};
    const QRect area = screen->availableGeometry();
    const QRect bar = keepClearOn(screen, window);
    if (bar.isEmpty()) return area;
    const QRect frame = window->frameGeometry();
    if (frame.top() > bar.bottom()) return area.adjusted(0, std::max(0, bar.bottom() + 1 - area.top()), 0, 0);
    if (frame.bottom() < bar.top())
        return area.adjusted(0, 0, 0, -std::max(0, area.bottom() - (bar.top() - 1)));
    return area;
}

void keepNewWindowsClearOf(QWidget* bar) {
    if (bar == keptClear()) return;
    keptClear() = bar;
    tallestBar() = 0;
    if (!bar) return;
    noteBarHeight(bar);
    new BarWatch(bar);
}

QRect keptClearOn(const QScreen* screen) { return screen ? keepClearOn(screen, nullptr) : QRect(); }

WindowPlacementGuard::WindowPlacementGuard(QObject* parent) : QObject(parent) {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

WindowPlacementGuard::~WindowPlacementGuard() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool WindowPlacementGuard::eventFilter(QObject* watched, QEvent* event) {
    // The QWindow's showing comes after the widget's (a message box sizes itself there) and
    // before the native window is mapped.
    if (event->type() != QEvent::Show || !watched->isWindowType() ||
        watched->property(kPlacedProperty).toBool())
        return false;
    auto* handle = static_cast<QWindow*>(watched);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowHandle() != handle) continue;
        handle->setProperty(kPlacedProperty, true);
        if (isPlacedByGuard(window)) place(window);
        break;
    }
    return false;
}

void WindowPlacementGuard::place(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const WindowRoom room{screen->availableGeometry(), keepClearOn(screen, window), frameOf(window)};
    const auto leastSize = [window] { return window->minimumSize().expandedTo(window->minimumSizeHint()); };
    QSize minimum = leastSize();
    // Content that scrolls lets a window whose least size does not fit beside the bar open as
    // large as the room there is; and its window never grows past that room when the content
    // grows later (a recording chosen, a tab opened): the content scrolls instead.
    const QSize most = windowPart(room, {}).size().shrunkBy(room.frame);
    if (auto* scroll = window->findChild<WindowContentScrollArea*>()) {
        // What the window holds above and below the scroll area (a sheet's header and buttons)
        // keeps its least height; the scroll area has the rest.
        QLayout* layout = window->layout();
        const int around = layout ? std::max(0, layout->totalMinimumSize().height() -
                                                    QWidgetItem(scroll).minimumSize().height())
                                  : 0;
        scroll->setRoom(QSize(most.width(), std::max(0, most.height() - around)));
        if (QLayout* layout = window->layout()) layout->activate();
        minimum = leastSize();
    }
    const bool centred = window->property(kCentredProperty).toBool();
    const std::optional<QPoint> asked = centred || !window->testAttribute(Qt::WA_Moved)
                                            ? std::nullopt
                                            : std::optional(window->geometry().topLeft());
    const QRect placed = newWindowGeometry(room, window->size(), minimum, asked);
    log::detail(log::kSubsystem, "windows",
                "\"" + window->windowTitle().toStdString() + "\" placed " + describe(placed) + " (least " +
                    std::to_string(minimum.width()) + "x" + std::to_string(minimum.height()) + ", frame " +
                    std::to_string(room.frame.top()) + " on top) in " + describe(room.area) +
                    (room.keepClear.isEmpty() ? std::string() : ", clear of " + describe(room.keepClear)));
    if (placed != window->geometry()) window->setGeometry(placed);
}

WindowContentScrollArea::WindowContentScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    // Tab goes to the controls inside (scrolled into view as it reaches them), never to the area.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Nothing painted behind the content: the window's own background shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    replaceContent(content);
}

QWidget* WindowContentScrollArea::replaceContent(QWidget* content) {
    QWidget* before = takeWidget();
    if (content) {
        setWidget(content);
        content->setAutoFillBackground(false);  // which setWidget turns on
    }
    updateGeometry();
    return before;
}

void WindowContentScrollArea::setRoom(const QSize& room) {
    room_ = room;
    emit roomChanged(room);
    updateGeometry();
}

QSize WindowContentScrollArea::fitted(QSize hint) const {
    if (!room_) return hint;
    const QSize content = hint;
    hint = hint.boundedTo(*room_);
    // A scroll bar stands beside the content, so the other direction needs its room too.
    if (hint.height() < content.height() && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        hint.setWidth(std::min(hint.width() + verticalScrollBar()->sizeHint().width(), room_->width()));
    if (hint.width() < content.width() && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        hint.setHeight(std::min(hint.height() + horizontalScrollBar()->sizeHint().height(), room_->height()));
    return hint;
}

// The content's hints as a layout holding it would take them (its own least and most sizes too).
QSize WindowContentScrollArea::sizeHint() const {
    return fitted(widget() ? QWidgetItem(widget()).sizeHint() : QScrollArea::sizeHint());
}

void WindowContentScrollArea::setLeastToScrollBars(bool on) {
    leastToScrollBars_ = on;
    updateGeometry();
}

QSize WindowContentScrollArea::minimumSizeHint() const {
    if (leastToScrollBars_ || !widget()) return QScrollArea::minimumSizeHint();
    return fitted(QWidgetItem(widget()).minimumSize());
}

// Content whose height follows its width (wrapped text) is as tall as it is at the width given.
bool WindowContentScrollArea::hasHeightForWidth() const {
    return !leastToScrollBars_ && widget() && QWidgetItem(widget()).hasHeightForWidth();
}

int WindowContentScrollArea::heightForWidth(int width) const {
    if (!widget()) return -1;
    const int height = QWidgetItem(widget()).heightForWidth(width);
    return room_ ? std::min(height, room_->height()) : height;
}

}  // namespace vistrel::views
