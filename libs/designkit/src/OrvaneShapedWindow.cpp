#include "designkit/OrvaneShapedWindow.h"

#include <optional>
#include <vector>

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include "DesktopWatch.h"
#include "designkit/OrvaneBackdrop.h"
#include "designkit/X11WindowProperties.h"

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

// Qt's own connection, so that requests keep their order with Qt's; none off X11.
std::optional<platform::X11WindowProperties> qtConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return std::nullopt;
    return platform::X11WindowProperties(x11->connection());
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
    const auto x11 = qtConnection();
    if (!x11) return;
    // The native window's pixels (Qt scales logical coordinates by the device pixel ratio).
    const qreal ratio = windowHandle()->devicePixelRatio();
    std::vector<platform::X11Rectangle> rectangles;
    for (const QRect& r : face_) {
        const QRect device = QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
        rectangles.push_back({device.x(), device.y(), device.width(), device.height()});
    }
    x11->setInputShape(static_cast<std::uint32_t>(windowHandle()->winId()), rectangles);
    x11->flush();
}

void OrvaneShapedWindow::prepareNativeWindow() {
    if (!isWindow() || !windowHandle() || !windowHandle()->handle()) return;
    const auto x11 = qtConnection();
    if (!x11) return;
    // The QWindow's own id: Qt may replace the native window without telling the widget.
    const WId id = windowHandle()->winId();
    if (id == prepared_) return;
    prepared_ = id;
    // On Qt's connection: before Qt's request that maps the window.
    x11->setCardinals(static_cast<std::uint32_t>(id), "_COMPTON_SHADOW", {0});
    x11->flush();
    staleShadowPossible_ = hasFace_ && testAttribute(Qt::WA_TranslucentBackground);
    applyInputShape();
}

void OrvaneShapedWindow::clearStaleShadow() {
    if (!staleShadowPossible_) return;
    staleShadowPossible_ = false;
    const auto x11 = qtConnection();
    if (!x11 || !windowHandle()) return;
    // xcompmgr (-c) keeps a shadow for a window with an alpha channel that was moved or resized
    // before it was first mapped (as a window that places itself when shown is) and draws it
    // within the window, beneath its pixels: a dark box. It lets go of it when the window's
    // size changes. So once the window is on screen its size changes by a pixel and back (the
    // requests follow the one that mapped it; the manager reads them in that order).
    const auto window = static_cast<std::uint32_t>(windowHandle()->winId());
    const std::optional<std::uint32_t> width = x11->width(window);
    if (!width) return;
    for (const std::uint32_t w : {*width + 1, *width}) x11->setWidth(window, w);
    x11->flush();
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
