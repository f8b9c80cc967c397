#include "views/components/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLayout>
#include <QLayoutItem>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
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

// The kit's X11 layer over Qt's connection, on the xcb platform.
std::optional<platform::X11WindowProperties> x11() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return std::nullopt;
    return platform::X11WindowProperties(x11->connection());
}

// The native window of a created window (the QWindow's own id: Qt may replace the native window).
std::optional<std::uint32_t> nativeWindow(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle || !handle->handle()) return std::nullopt;
    return static_cast<std::uint32_t>(handle->winId());
}

// A window of our own, never shown, whose frame the window manager is asked for as the
// application starts: whether it answers such a request before a window is mapped. A window
// manager may name the request among those it supports and answer it only once the window is
// mapped (fluxbox): the first window the user opens would otherwise stand still for the whole
// limit, waiting for an answer that does not come.
struct FrameProbe {
    std::uint32_t window = 0;  // 0: not asked, or settled
    QElapsedTimer asked;
};

FrameProbe& frameProbe() {
    static FrameProbe probe;
    return probe;
}

void askProbeFrame() {
    const auto properties = x11();
    FrameProbe& probe = frameProbe();
    if (!properties || probe.window) return;
    probe.window = properties->createHiddenWindow();
    if (!properties->sendFrameExtentsRequest(probe.window)) {
        properties->destroyWindow(probe.window);
        probe.window = 0;
        return;
    }
    probe.asked.start();
}

// The frame the window manager will give `window` (already created), in pixels: asked before the
// window is mapped, read from the window once it is.
std::optional<QMargins> askFrame(const QWidget* window) {
    const auto properties = x11();
    const auto id = nativeWindow(window);
    if (!properties || !id) return {};
    static bool answers = true;
    int limitMs = answers ? kFrameAnswerLimitMs : 0;
    // While the probe has no answer, a window waits no longer than the probe's limit; once the
    // limit has passed without one, the window manager does not answer.
    FrameProbe& probe = frameProbe();
    if (probe.window) {
        const bool answered = properties->frameExtents(probe.window).has_value();
        const qint64 waited = probe.asked.elapsed();
        if (answered || waited >= kFrameAnswerLimitMs) {
            properties->destroyWindow(std::exchange(probe.window, 0));
            answers = answered;
            limitMs = answered ? kFrameAnswerLimitMs : 0;
        } else {
            limitMs = std::min(limitMs, static_cast<int>(kFrameAnswerLimitMs - waited));
        }
    }
    QElapsedTimer clock;
    clock.start();
    const auto extents = properties->requestFrameExtents(*id, limitMs);
    if (!extents) {
        if (limitMs > 0 && clock.elapsed() >= limitMs) answers = false;
        return {};
    }
    answers = true;
    return QMargins(static_cast<int>((*extents)[0]), static_cast<int>((*extents)[2]),
                    static_cast<int>((*extents)[1]), static_cast<int>((*extents)[3]));
}

// The frame of a window of this kind in pixels: asked for, or, when the window manager did not
// answer, the last answer for a window with (or without) a title bar. None for a window no
// window manager manages.
QMargins framePixels(const QWidget* window) {
    if (window->windowFlags() & Qt::X11BypassWindowManagerHint) return {};
    static std::optional<QMargins> lastFramed, lastFrameless;
    std::optional<QMargins>& last =
        window->windowFlags() & Qt::FramelessWindowHint ? lastFrameless : lastFramed;
    if (const auto asked = askFrame(window)) last = *asked;
    return last.value_or(QMargins());
}

// The frame in the window's points: a part of a point still needs its whole point.
QMargins frameOf(const QWidget* window) {
    const QMargins pixels = framePixels(window);
    const QWindow* handle = window->windowHandle();
    const double ratio = std::max(1.0, handle ? handle->devicePixelRatio() : 1.0);
    const auto points = [ratio](int length) { return static_cast<int>(std::ceil(length / ratio)); };
    return QMargins(points(pixels.left()), points(pixels.top()), points(pixels.right()),
                    points(pixels.bottom()));
}

// `points` (a length along one side) cut down to the nearest length at or above `least` whose
// pixels are one of the window manager's steps from `base`; unchanged when none is near.
int inSteps(int points, int least, double ratio, std::uint32_t base, std::uint32_t step) {
    if (step <= 1) return points;
    const auto fits = [&](int length) {
        const int pixels = qRound(length * ratio);
        return pixels >= static_cast<int>(base) &&
               (pixels - static_cast<int>(base)) % static_cast<int>(step) == 0;
    };
    for (int length = points; length >= least && length > points - 4 * static_cast<int>(step); --length)
        if (fits(length)) return length;
    return points;
}

using SizeSteps = platform::X11WindowProperties::SizeSteps;

// The steps a window manager sizes `window` in (the hints Qt set on it); none for any size.
std::optional<SizeSteps> sizeStepsOf(const QWidget* window) {
    const auto properties = x11();
    const auto id = nativeWindow(window);
    if (!properties || !id) return std::nullopt;
    return properties->sizeSteps(*id);
}

// A window's size made one the window manager takes as it is. A window manager sizes a window in
// the steps its hints ask for (Qt asks for steps of 2 pixels at 1.5), and one that answers the
// frame's question before the window is mapped may resize it to a step then: openbox's resize
// also moves the window, not yet in its frame, to the screen's corner, where it then maps it.
QSize inSizeSteps(const QSize& size, const QSize& least, double ratio,
                  const std::optional<SizeSteps>& steps) {
    if (!steps) return size;
    return QSize(inSteps(size.width(), least.width(), ratio, steps->baseWidth, steps->widthStep),
                 inSteps(size.height(), least.height(), ratio, steps->baseHeight, steps->heightStep));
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

// Qt's rounding between points and pixels (half up).
int pixelsOf(int points, double ratio) { return qRound(points * ratio); }
int pointsOf(int pixels, double ratio) { return qRound(pixels * (1.0 / ratio)); }

// One side of a rectangle, from the screen's origin: [start, start + length).
struct Span {
    int start = 0, length = 0;
    int end() const { return start + length; }
};

Span horizontal(const QRect& r, const QPoint& origin) { return {r.x() - origin.x(), r.width()}; }
Span vertical(const QRect& r, const QPoint& origin) { return {r.y() - origin.y(), r.height()}; }

QRect fromSpans(const Span& across, const Span& down, const QPoint& origin) {
    return QRect(origin.x() + across.start, origin.y() + down.start, across.length, down.length);
}

// The pixels that a span of points which Qt rounded from pixels surely covers: from the last pixel
// that rounds to its start to the first at which its end can lie.
Span surePixels(const Span& points, double ratio) {
    int first = pixelsOf(points.start, ratio), last = first;
    while (first > 0 && pointsOf(first - 1, ratio) == points.start) --first;
    while (pointsOf(last + 1, ratio) == points.start) ++last;
    int length = pixelsOf(points.length, ratio);
    while (length > 0 && pointsOf(length - 1, ratio) == points.length) --length;
    return {last, std::max(0, first + length - last)};
}

// The points of a span of pixels in which every window lies whole on those pixels: from the first
// point whose pixel lies in it, to where a window's pixels surely end within it. A window's
// position and size are rounded each on its own: at a fractional ratio its pixels may end a pixel
// past its points' end.
Span wholePoints(const Span& pixels, double ratio) {
    int start = pointsOf(pixels.start, ratio);
    while (pixelsOf(start, ratio) < pixels.start) ++start;
    while (start > 0 && pixelsOf(start - 1, ratio) >= pixels.start) --start;
    const double past = ratio == std::floor(ratio) ? 0 : 1;
    int end = pointsOf(pixels.end(), ratio);
    while (end > start && end * ratio + past > pixels.end()) --end;
    while ((end + 1) * ratio + past <= pixels.end()) ++end;
    return {start, std::max(0, end - start)};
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

PixelGrid PixelGrid::of(const QScreen* screen) {
    if (!screen) return {};
    return {screen->devicePixelRatio(), screen->geometry().topLeft()};
}

QRect PixelGrid::pixels(const QRect& points) const {
    return QRect(origin.x() + pixelsOf(points.x() - origin.x(), ratio),
                 origin.y() + pixelsOf(points.y() - origin.y(), ratio), pixelsOf(points.width(), ratio),
                 pixelsOf(points.height(), ratio));
}

QRect PixelGrid::points(const QRect& pixels) const {
    return QRect(origin.x() + pointsOf(pixels.x() - origin.x(), ratio),
                 origin.y() + pointsOf(pixels.y() - origin.y(), ratio), pointsOf(pixels.width(), ratio),
                 pointsOf(pixels.height(), ratio));
}

QRect PixelGrid::areaPixels(const QRect& area, const std::optional<QRect>& known) const {
    if (known && points(*known) == area) return *known;
    // Every pixel that Qt would make the area of, at each edge the one inside.
    return fromSpans(surePixels(horizontal(area, origin), ratio), surePixels(vertical(area, origin), ratio),
                     origin);
}

QRect PixelGrid::wholeOn(const QRect& pixels) const {
    return fromSpans(wholePoints(horizontal(pixels, origin), ratio),
                     wholePoints(vertical(pixels, origin), ratio), origin);
}

QRect PixelGrid::clearOfPixels(const QRect& points) const {
    if (points.isEmpty()) return points;
    const Span down = vertical(points, origin);
    const int pixelsEnd = pixelsOf(down.start, ratio) + pixelsOf(down.length, ratio);
    int end = down.end();
    while (pixelsOf(end, ratio) < pixelsEnd) ++end;
    QRect clear = points;
    clear.setBottom(origin.y() + end - 1);
    return clear;
}

namespace {

// The available area of a screen alone in pixels as the X server has it: the root window less
// what the window manager keeps for panels (its work area), what Qt rounds its available area
// from where the screen is the whole root window. Beside other screens Qt gives each its whole
// monitor, which RandR has and this layer does not read.
std::optional<QRect> availablePixelsOnServer() {
    const auto properties = x11();
    if (!properties || QGuiApplication::screens().size() != 1) return std::nullopt;
    const auto root = properties->rectangleOnRoot(properties->root());
    if (!root) return std::nullopt;
    QRect pixels(root->x, root->y, root->width, root->height);
    if (const auto work = properties->workArea())
        pixels &= QRect(work->x, work->y, work->width, work->height);
    return pixels;
}

// The screen's available area in pixels.
QRect availablePixels(const QScreen* screen) {
    const PixelGrid grid = PixelGrid::of(screen);
    return grid.areaPixels(screen->availableGeometry(), availablePixelsOnServer());
}

}  // namespace

QRect availableArea(const QScreen* screen) {
    return screen ? PixelGrid::of(screen).wholeOn(availablePixels(screen)) : QRect();
}

QScreen* screenWhereItStands(const QWidget* window) {
    if (!window) return QGuiApplication::primaryScreen();
    if (window->isVisible())
        if (QScreen* under = QGuiApplication::screenAt(window->geometry().center())) return under;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QString shownWindowTitle(const QWidget* window) {
    if (!window) return {};
    // The native window's title is the one Qt resolved the placeholder in.
    if (const QWindow* handle = window->windowHandle();
        handle && window->testAttribute(Qt::WA_WState_Created))
        return handle->title();
    QString title = window->windowTitle();
    title.replace(QLatin1String("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
    return title;
}

namespace {

// A shown window with its frame in pixels, where the X server has it: Qt's points are rounded
// from its pixels.
QRect framedPixels(const QWidget* window, const QScreen* screen) {
    QRect onServer = PixelGrid::of(screen).pixels(window->geometry());
    const auto properties = x11();
    const auto id = nativeWindow(window);
    if (properties && id)
        if (const auto r = properties->rectangleOnRoot(*id))
            onServer = QRect(r->x, r->y, r->width, r->height);
    return onServer.marginsAdded(framePixels(window));
}

// The available area of every screen, in pixels.
std::vector<QRect> availableAreasNow() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(availablePixels(screen));
    return areas;
}

// Whether a change of the screens took the window off the available area, from `before` (each
// screen's available pixels then): the part of the window that lay on the area it shared the
// most with then does not lie whole on the area of the screen it stands on now. A window that
// lay whole on an area no longer lies whole on one; a window its user moved partly off the
// screen keeps its place while what they left on the area stays on it. A window that lay on no
// area then is taken off when it does not lie whole on one now.
bool changeTookOff(const QWidget* window, const std::vector<QRect>& before) {
    const QScreen* screen = screenWhereItStands(window);
    if (!screen) return false;
    const QRect framed = framedPixels(window, screen);
    const auto size = [](const QRect& r) { return r.isEmpty() ? 0LL : 1LL * r.width() * r.height(); };
    QRect lay;
    for (const QRect& area : before)
        if (const QRect part = framed & area; size(part) > size(lay)) lay = part;
    return !availablePixels(screen).contains(lay.isEmpty() ? framed : lay);
}

}  // namespace

bool liesWholeOnItsScreen(const QWidget* window) {
    const QScreen* screen = screenWhereItStands(window);
    if (!screen) return true;
    return availablePixels(screen).contains(framedPixels(window, screen));
}

ScreenChangeWatch::ScreenChangeWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui) return;
    connect(gui, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        follow(screen);
        schedule();
    });
    connect(gui, &QGuiApplication::screenRemoved, this, &ScreenChangeWatch::schedule);
    connect(gui, &QGuiApplication::primaryScreenChanged, this, &ScreenChangeWatch::schedule);
    for (QScreen* screen : QGuiApplication::screens()) follow(screen);
}

void ScreenChangeWatch::follow(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &ScreenChangeWatch::schedule);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenChangeWatch::schedule);
}

void ScreenChangeWatch::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        if (changed_) changed_();
    });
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
    const WindowRoom room{
        availableArea(screen), PixelGrid::of(screen).clearOfPixels(keepClearOn(screen, window)), {}};
    window->setGeometry(newWindowGeometry(room, window->size(), minimum));
    window->setProperty(kCentredProperty, true);
}

QRect availableRoom(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) return {};
    const QRect area = availableArea(screen);
    const QRect bar = PixelGrid::of(screen).clearOfPixels(keepClearOn(screen, window));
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
    askProbeFrame();
    // The bar follows the screens on the next turn (RecorderModel); the windows on the turn after,
    // so that those placed again keep clear of the bar where it then stands.
    new ScreenChangeWatch([this] { QTimer::singleShot(0, this, [this] { keepWindowsOnScreen(); }); }, this);
    areas_ = availableAreasNow();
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
    const bool centred = window->property(kCentredProperty).toBool();
    placeOn(window, screen,
            centred || !window->testAttribute(Qt::WA_Moved) ? std::nullopt
                                                            : std::optional(window->geometry().topLeft()));
}

void WindowPlacementGuard::placeOn(QWidget* window, QScreen* screen, std::optional<QPoint> asked) {
    const WindowRoom room{availableArea(screen),
                          PixelGrid::of(screen).clearOfPixels(keepClearOn(screen, window)), frameOf(window)};
    const auto leastSize = [window] { return window->minimumSize().expandedTo(window->minimumSizeHint()); };
    QSize minimum = leastSize();
    const std::optional<SizeSteps> steps = sizeStepsOf(window);
    const double ratio = screen->devicePixelRatio();
    // Content that scrolls lets a window whose least size does not fit beside the bar open as
    // large as the room there is; and its window never grows past that room when the content
    // grows later (a recording chosen, a tab opened): the content scrolls instead.
    const QSize most = inSizeSteps(windowPart(room, {}).size().shrunkBy(room.frame), {}, ratio, steps);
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
    QRect placed = newWindowGeometry(room, window->size(), minimum, asked);
    const QSize stepped = inSizeSteps(placed.size(), minimum, ratio, steps);
    if (asked) {
        placed.setSize(stepped);
    } else {
        // Centred on the middle of the area's pixels (the area in points as Qt has it), then moved
        // the least to lie in the part that holds it whole.
        const QRect centred =
            newWindowGeometry({screen->availableGeometry(), room.keepClear, room.frame}, stepped, stepped);
        placed = newWindowGeometry(room, stepped, stepped,
                                   centred.topLeft() - QPoint(room.frame.left(), room.frame.top()));
    }
    log::detail(log::kSubsystem, "windows",
                "\"" + shownWindowTitle(window).toStdString() + "\" placed " + describe(placed) + " (least " +
                    std::to_string(minimum.width()) + "x" + std::to_string(minimum.height()) + ", frame " +
                    std::to_string(room.frame.top()) + " on top) in " + describe(room.area) +
                    (room.keepClear.isEmpty() ? std::string() : ", clear of " + describe(room.keepClear)));
    if (placed != window->geometry()) window->setGeometry(placed);
}

void WindowPlacementGuard::keepWindowsOnScreen() {
    const std::vector<QRect> before = std::exchange(areas_, availableAreasNow());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QWindow* handle = window->windowHandle();
        if (!window->isVisible() || !handle || !handle->property(kPlacedProperty).toBool() ||
            !isPlacedByGuard(window) ||
            (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            continue;
        if (!changeTookOff(window, before)) continue;
        QScreen* screen = screenWhereItStands(window);
        const QMargins frame = frameOf(window);
        placeOn(window, screen, window->geometry().topLeft() - QPoint(frame.left(), frame.top()));
    }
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
