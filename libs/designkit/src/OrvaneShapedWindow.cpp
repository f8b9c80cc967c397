#include "designkit/OrvaneShapedWindow.h"

#include <cstdlib>

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "DesktopWatch.h"
#include "designkit/OrvaneBackdrop.h"

namespace vistrel::designkit {

OrvaneShapedWindow::OrvaneShapedWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), noSystemBackground_(testAttribute(Qt::WA_NoSystemBackground)) {
    if (isWindow()) setAlphaChannel(compositorActive());
    if (DesktopWatch* watch = DesktopWatch::instance())
        connect(watch, &DesktopWatch::compositorChanged, this, &OrvaneShapedWindow::followCompositor);
}

void OrvaneShapedWindow::setAlphaChannel(bool alpha) {
    setAttribute(Qt::WA_TranslucentBackground, alpha);
    if (!alpha) setAttribute(Qt::WA_NoSystemBackground, noSystemBackground_);
}

bool OrvaneShapedWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            // A child that became a window (a pill leaving a window too small for it) takes the
            // visual of the moment before its native window is made.
            if (isWindow() && !testAttribute(Qt::WA_WState_Created) &&
                testAttribute(Qt::WA_TranslucentBackground) != compositorActive())
                setAlphaChannel(compositorActive());
            break;
        case QEvent::Show:
        case QEvent::Paint:
            // The native window exists by now (also one Qt replaced without an event).
            markNoShadow();
            break;
        case QEvent::WinIdChange:
            QTimer::singleShot(0, this, &OrvaneShapedWindow::markNoShadow);
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void OrvaneShapedWindow::markNoShadow() {
    if (!isWindow() || !windowHandle() || !windowHandle()->handle()) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    // The QWindow's own id: Qt may replace the native window without telling the widget.
    const WId id = windowHandle()->winId();
    if (id == noShadowMarked_) return;
    noShadowMarked_ = id;
    xcb_connection_t* c = x11->connection();
    static const xcb_atom_t property = [c] {
        constexpr char name[] = "_COMPTON_SHADOW";
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }();
    if (property == XCB_ATOM_NONE) return;
    // On Qt's connection: before Qt's request that maps the window.
    const std::uint32_t none = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(id), property, XCB_ATOM_CARDINAL,
                        32, 1, &none);
    xcb_flush(c);
}

void OrvaneShapedWindow::followCompositor() {
    if (!isWindow()) return;
    const bool alpha = compositorActive();
    if (testAttribute(Qt::WA_TranslucentBackground) == alpha) return;
    if (!testAttribute(Qt::WA_WState_Created)) {
        setAlphaChannel(alpha);
        return;
    }
    // A native window keeps the visual it was made with: it is made anew, at the same place.
    remaking_ = true;
    const bool wasVisible = isVisible();
    const QRect place = geometry();
    if (wasVisible) hide();
    destroy(true, false);
    setAlphaChannel(alpha);
    noShadowMarked_ = 0;
    setGeometry(place);
    if (wasVisible) show();
    ++remakes_;
    remaking_ = false;
}

void orvaneKeepAboveManagedWindows(QWidget* window, int rank) {
    if (DesktopWatch* watch = DesktopWatch::instance()) watch->keepAbove(window, rank);
}

bool keyboardHeldByFullScreenWindow() {
    DesktopWatch* watch = DesktopWatch::instance();
    return watch && watch->activeWindowIsFullScreen();
}

int managedWindowRestackCount() {
    DesktopWatch* watch = DesktopWatch::instance();
    return watch ? watch->restackCount() : 0;
}

}  // namespace vistrel::designkit
