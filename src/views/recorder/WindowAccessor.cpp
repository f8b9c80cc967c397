#include "views/recorder/WindowAccessor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "designkit/OrvaneBackdrop.h"
#include "views/components/ExcludeFromScreenCapture.h"

namespace vistrel::views {
namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    return geometry ? geometry->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::uint32_t d0, std::uint32_t d1, std::uint32_t d2) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    message.data.data32[3] = kSourceApplication;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

}  // namespace

// Watches the root window's _NET_CURRENT_DESKTOP (the X counterpart of the active Space) and
// calls back on every change. Installed for one window; removed when the accessor goes.
class WindowAccessor::DesktopWatch : public QAbstractNativeEventFilter {
public:
    DesktopWatch(xcb_atom_t currentDesktop, std::function<void()> changed)
        : currentDesktop_(currentDesktop), changed_(std::move(changed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~DesktopWatch() override {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->atom == currentDesktop_) changed_();
        return false;  // Qt goes on handling root property changes itself
    }

private:
    xcb_atom_t currentDesktop_;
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

    window->setWindowFlags(window->windowFlags() | Qt::Window | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    // Clear where a compositing manager can show what lies behind; without one an alpha
    // channel would only turn the corners black.
    window->setAttribute(Qt::WA_TranslucentBackground, designkit::compositorActive());
    window->setAutoFillBackground(false);
    if (QLayout* layout = window->layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
    window->installEventFilter(this);  // dragging by the background

    window->winId();  // the native window exists from here on
    applyDesktopProperties();
    window->adjustSize();
    positionNearNotch(window);

    if (auto* c = x11Connection()) {
        QPointer<WindowAccessor> self(this);
        watch_ = new DesktopWatch(internAtom(c, "_NET_CURRENT_DESKTOP"), [self] {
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
    if (!c) {
        markWindowExcludedFromCapture(window_->windowHandle());  // records the mark off X11
        return;
    }
    // The QWindow's own id: Qt may replace the native window without telling the widget.
    const auto window = static_cast<xcb_window_t>(window_->windowHandle()->winId());
    markWindowExcludedFromCapture(window_->windowHandle());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(c, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = internAtom(c, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t desktop = internAtom(c, "_NET_WM_DESKTOP");
    // A window manager reads these when it maps the window; with none running, nobody else
    // writes them. Qt keeps states it did not set itself.
    std::vector<xcb_atom_t> atoms;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr),
        &std::free);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (xcb_atom_t wanted : {sticky, above}) {
        if (std::find(atoms.begin(), atoms.end(), wanted) == atoms.end()) atoms.push_back(wanted);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    if (window_->isVisible()) {
        // A running window manager takes requests for a mapped window only as messages.
        const xcb_window_t root = rootOf(c, window);
        sendToRoot(c, root, window, state, kNetWmStateAdd, sticky, above);
        sendToRoot(c, root, window, desktop, kAllDesktops, 0, 0);
    }
    xcb_flush(c);
}

void WindowAccessor::raiseAgain() {
    if (!window_) return;
    ++raiseCount_;
    // Back to the top of the stack (it stays in the above-all layer; re-setting the flag would
    // make Qt hide and re-show the window).
    window_->raise();
}

void WindowAccessor::positionNearNotch(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !window) return;
    const QRect frame = screen->geometry();
    const QRect visible = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    // No screen here has a notch: the bar sits under the menu-bar allowance.
    const int x = visible.x() + (visible.width() - size.width()) / 2;
    const int y = frame.y() + topInset;
    window->move(x, y);
}

bool WindowAccessor::eventFilter(QObject* watched, QEvent* event) {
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
            manualDrag_ = !(window_->windowHandle() && window_->windowHandle()->startSystemMove());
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
