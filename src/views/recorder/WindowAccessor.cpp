#include "views/recorder/WindowAccessor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "designkit/OrvaneShapedWindow.h"
#include "designkit/X11WindowProperties.h"
#include "views/components/ExcludeFromScreenCapture.h"
#include "views/components/KeepOffTaskbar.h"
#include "views/components/WindowPlacement.h"

namespace vistrel::views {
namespace {

xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

// Watches the root window's _NET_CURRENT_DESKTOP (the X counterpart of the active Space) and
// calls back on every change. Installed for one window; removed when the accessor goes.
class WindowAccessor::DesktopWatch : public QAbstractNativeEventFilter {
public:
    DesktopWatch(std::uint32_t currentDesktop, std::function<void()> changed)
        : currentDesktop_(currentDesktop), changed_(std::move(changed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DesktopWatch() override {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        if (platform::X11WindowProperties::propertyNotifyAtom(message) == currentDesktop_) changed_();
        return false;  // Qt goes on handling root property changes itself
    }

private:
    std::uint32_t currentDesktop_;
    std::function<void()> changed_;
};

WindowAccessor::WindowAccessor(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) scheduleSetUp();
}

WindowAccessor::~WindowAccessor() { delete watch_; }

bool WindowAccessor::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && parentWidget()) scheduleSetUp();
    return QWidget::event(event);
}

void WindowAccessor::scheduleSetUp() {
    if (setUpScheduled_ || window_) return;
    setUpScheduled_ = true;
    // By the next turn of the event loop the content has been placed in its window.
    QTimer::singleShot(0, this, [this] {
        setUpScheduled_ = false;
        setUp();
    });
}

void WindowAccessor::setUp() {
    QWidget* window = this->window();
    if (window == this || window_) return;  // not in a window yet, or done
    window_ = window;

    const bool wasVisible = window->isVisible();
    if (wasVisible) window->hide();  // flags and desktop properties are set on the withdrawn window

    // Not managed by the window manager: window managers stack a focused full-screen window
    // above every window they manage, whatever layer it asked for (_NET_WM_STATE_ABOVE, a
    // dock), and the bar stays above it only as a window of its own stacking, kept above the
    // managed ones (orvaneKeepAboveManagedWindows). Such a window is also on every desktop, in no
    // taskbar, and never takes the keyboard by itself: a click on it does (below), unless a
    // full-screen window holds it. Its visual (opaque and shaped, or with an alpha channel under
    // a compositing manager) is the view's (designkit::OrvaneShapedWindow).
    window->setWindowFlags(window->windowFlags() | Qt::Window | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                           Qt::NoDropShadowWindowHint);
    window->setAutoFillBackground(false);
    if (QLayout* layout = window->layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
    window->installEventFilter(this);  // dragging by the background

    window->winId();  // the native window exists from here on
    applyDesktopProperties();
    window->adjustSize();
    positionNearNotch(window);
    keepNewWindowsClearOf(window);  // other windows open below it
    designkit::orvaneKeepAboveManagedWindows(window, kStackingRank);

    if (auto* c = x11Connection()) {
        QPointer<WindowAccessor> self(this);
        watch_ = new DesktopWatch(platform::X11WindowProperties(c).atom("_NET_CURRENT_DESKTOP"), [self] {
            if (self)
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self) self->raiseAgain();
                    },
                    Qt::QueuedConnection);
        });
    }
    if (wasVisible) window->show();
}

void WindowAccessor::applyDesktopProperties() {
    xcb_connection_t* c = x11Connection();
    if (!window_ || !window_->windowHandle() || !window_->windowHandle()->handle()) return;
    // Every press on the bar, also on its controls, comes through its QWindow (a new one when
    // the native window was made anew).
    window_->windowHandle()->installEventFilter(this);
    if (!c) {
        markWindowExcludedFromCapture(window_->windowHandle());  // records the mark off X11
        return;
    }
    // The QWindow's own id: Qt may replace the native window without telling the widget.
    const auto window = static_cast<std::uint32_t>(window_->windowHandle()->winId());
    markWindowExcludedFromCapture(window_->windowHandle());
    // What a window manager would read, were it to manage the bar (it is on every desktop, above
    // the others, and no task in any case). Qt keeps states it did not set itself.
    const platform::X11WindowProperties properties(c);
    const bool mapped = window_->isVisible();
    properties.addWindowStates(window, {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE"}, mapped);
    properties.setDesktop(window, platform::X11WindowProperties::kAllDesktops, mapped);
    properties.flush();
    keepOffTaskbar(window_);  // a bar, not a task
}

void WindowAccessor::raiseAgain() {
    if (!window_) return;
    ++raiseCount_;
    // Back to the top of the stack (it stays in the above-all layer; re-setting the flag would
    // make Qt hide and re-show the window).
    window_->raise();
}

void WindowAccessor::positionNearNotch(QWidget* window) {
    if (!window) return;
    // A window whose layout fixes its size is placed at that size only. A window manager
    // confirms each move and resize late, one after the other (seconds late on a busy
    // machine), and Qt takes each confirmation as the window's size: centred at a width the
    // bar had a moment ago, it would stay off-centre once the right width is confirmed.
    if (const QLayout* layout = window->layout();
        layout && layout->sizeConstraint() == QLayout::SetFixedSize && window->size() != window->sizeHint())
        return;
    // Its screen is the monitor it stands on, where the user sees it.
    const QScreen* screen = screenWhereItStands(window);
    if (!screen) return;
    const QRect frame = screen->geometry();
    const QRect visible = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    // No screen here has a notch: the bar sits under the menu-bar allowance. A window's contents
    // margins are room for a shadow around it: its contents are what is placed.
    const QMargins room = window->contentsMargins();
    const int x = visible.x() + (visible.width() - size.width() - room.left() + room.right()) / 2;
    const int y = frame.y() + topInset - room.top();
    window->move(x, y);
}

bool WindowAccessor::eventFilter(QObject* watched, QEvent* event) {
    if (window_ && watched == window_->windowHandle()) {
        // A click on the bar gives it the keyboard (its shortcuts, Tab), as a click on a managed
        // window does; a full-screen window keeps it, and stays full-screen and in front.
        if (event->type() == QEvent::MouseButtonPress && !window_->isActiveWindow() &&
            !designkit::keyboardHeldByFullScreenWindow())
            window_->activateWindow();
        return false;
    }
    if (watched != window_) return false;
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) {
        // Qt may give the window a new native window when it is shown: set it up too.
        QMetaObject::invokeMethod(this, &WindowAccessor::applyDesktopProperties, Qt::QueuedConnection);
        return false;
    }
    // Presses that no control took reach the window: they drag it.
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // No window manager moves a window it does not manage: the bar moves itself.
            manualDrag_ = true;
            grabOffset_ = mouse->globalPosition().toPoint() - window_->pos();
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!manualDrag_ || !(mouse->buttons() & Qt::LeftButton)) return false;
            window_->move(mouse->globalPosition().toPoint() - grabOffset_);
            return true;
        }
        case QEvent::MouseButtonRelease:
            manualDrag_ = false;
            return false;
        default:
            return false;
    }
}

}  // namespace vistrel::views
