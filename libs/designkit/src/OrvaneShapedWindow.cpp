#include "designkit/OrvaneShapedWindow.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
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
            applyFace();
            break;
        case QEvent::Show:
            // The native window exists by now (also one Qt replaced without an event).
            prepareNativeWindow();
            break;
        case QEvent::Paint:
            prepareNativeWindow();
            if (windowHandle() && windowHandle()->isExposed()) clearStaleShadow();
            break;
        case QEvent::WinIdChange:
            QTimer::singleShot(0, this, &OrvaneShapedWindow::prepareNativeWindow);
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

namespace {

xcb_connection_t* qtConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

void OrvaneShapedWindow::setFace(const QRegion& face) {
    face_ = face;
    hasFace_ = true;
    applyFace();
}

void OrvaneShapedWindow::applyFace() {
    if (!hasFace_) return;
    if (!isWindow() || !testAttribute(Qt::WA_TranslucentBackground)) {
        setMask(face_);
        return;
    }
    // Shown whole: a native window made with an alpha channel takes clicks only on its face.
    clearMask();
    applyInputShape();
}

void OrvaneShapedWindow::applyInputShape() {
    if (!hasFace_ || !isWindow() || !testAttribute(Qt::WA_TranslucentBackground)) return;
    if (!windowHandle() || !windowHandle()->handle()) return;
    xcb_connection_t* c = qtConnection();
    if (!c) return;
    // The native window's pixels (Qt scales logical coordinates by the device pixel ratio).
    const qreal ratio = windowHandle()->devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& r : face_) {
        const QRect device = QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        rectangles.push_back({static_cast<std::int16_t>(device.x()), static_cast<std::int16_t>(device.y()),
                              static_cast<std::uint16_t>(device.width()), static_cast<std::uint16_t>(device.height())});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(windowHandle()->winId()), 0, 0,
                         static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
    xcb_flush(c);
}

void OrvaneShapedWindow::prepareNativeWindow() {
    if (!isWindow() || !windowHandle() || !windowHandle()->handle()) return;
    xcb_connection_t* c = qtConnection();
    if (!c) return;
    // The QWindow's own id: Qt may replace the native window without telling the widget.
    const WId id = windowHandle()->winId();
    if (id == prepared_) return;
    prepared_ = id;
    const auto window = static_cast<xcb_window_t>(id);
    static const xcb_atom_t property = [c] {
        constexpr char name[] = "_COMPTON_SHADOW";
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }();
    // On Qt's connection: before Qt's request that maps the window.
    if (property != XCB_ATOM_NONE) {
        const std::uint32_t none = 0;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32, 1, &none);
    }
    xcb_flush(c);
    staleShadowPossible_ = hasFace_ && testAttribute(Qt::WA_TranslucentBackground);
    applyInputShape();
}

void OrvaneShapedWindow::clearStaleShadow() {
    if (!staleShadowPossible_) return;
    staleShadowPossible_ = false;
    xcb_connection_t* c = qtConnection();
    if (!c || !windowHandle()) return;
    // xcompmgr (-c) keeps a shadow for a window with an alpha channel that was moved or resized
    // before it was first mapped (as a window that places itself when shown is) and draws it
    // within the window, beneath its pixels: a dark box. It lets go of it when the window's
    // size changes. So once the window is on screen its size changes by a pixel and back (the
    // requests follow the one that mapped it; the manager reads them in that order).
    const auto window = static_cast<xcb_window_t>(windowHandle()->winId());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry) return;
    for (const std::uint32_t width : {geometry->width + 1u, static_cast<std::uint32_t>(geometry->width)})
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH, &width);
    xcb_flush(c);
}

void OrvaneShapedWindow::followCompositor() {
    if (!isWindow()) return;
    const bool alpha = compositorActive();
    if (testAttribute(Qt::WA_TranslucentBackground) == alpha) return;
    if (!testAttribute(Qt::WA_WState_Created)) {
        setAlphaChannel(alpha);
        applyFace();
        return;
    }
    // A native window keeps the visual it was made with: it is made anew, at the same place.
    remaking_ = true;
    const bool wasVisible = isVisible();
    const QRect place = geometry();
    if (wasVisible) hide();
    destroy(true, true);
    setAlphaChannel(alpha);
    prepared_ = 0;
    applyFace();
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
