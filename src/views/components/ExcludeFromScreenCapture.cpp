#include "views/components/ExcludeFromScreenCapture.h"

#include <cstdint>

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include "core/support/CaptureExclusion.h"
#include "designkit/X11WindowProperties.h"

namespace vistrel::views {

namespace {
constexpr char kMarkProperty[] = "vistrelExcludedFromCapture";
}

bool markWindowExcludedFromCapture(QWindow* window) {
    if (!window) return false;
    window->setProperty(kMarkProperty, true);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    const platform::X11WindowProperties properties(x11->connection());
    // From the first mark on, before any marked window is mapped, the server keeps every
    // window's picture apart: a recording that starts while a marked window covers others then
    // composites those others from pictures they painted themselves, never from a copy of the
    // screen that shows the marked window.
    static xcb_connection_t* redirected = nullptr;
    if (redirected != x11->connection() && properties.keepTopLevelWindowsRedirected())
        redirected = x11->connection();
    // Checked: the mark is on the window before Qt's next request (mapping it) reaches the server.
    return properties.setCardinals(static_cast<std::uint32_t>(window->winId()),
                                   capture_exclusion::kPropertyName, {capture_exclusion::kExcludedValue},
                                   true);
}

bool isMarkedExcludedFromCapture(const QWindow* window) {
    return window && window->property(kMarkProperty).toBool();
}

ExcludeFromScreenCaptureModifier::ExcludeFromScreenCaptureModifier(QWidget* view)
    : QObject(view), view_(view) {
    view->installEventFilter(this);
    scheduleUpdate();
}

void ExcludeFromScreenCaptureModifier::scheduleUpdate() {
    if (updateScheduled_) return;
    updateScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        updateScheduled_ = false;
        update();
    });
}

bool ExcludeFromScreenCaptureModifier::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            if (watched == view_) {
                // The view moved; watch its new window and mark it on the next turn (or before
                // that window is shown, whichever comes first).
                if (view_ && view_->window() != view_) view_->window()->installEventFilter(this);
                scheduleUpdate();
            }
            break;
        case QEvent::Show:
            if (watched == view_ || (view_ && watched == view_->window())) {
                // Before the window is mapped: mark it now so its first frame is already excluded.
                update();
                // Showing a window again after its stays-on-top (or -bottom) flag changed makes
                // Qt's xcb platform replace the native window right after this event, with no
                // event of its own; the widget's winId() even keeps the old id. Mark the new
                // one on the next turn, before it has been painted.
                scheduleUpdate();
            }
            break;
        case QEvent::WinIdChange:
            if (view_ && watched == view_->window()) scheduleUpdate();
            break;
        case QEvent::PlatformSurface:
            // The QWindow got a new native window (QWindow::create after destroy): it is not
            // mapped yet, mark it now.
            if (view_ && watched == view_->window()->windowHandle() &&
                static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                    QPlatformSurfaceEvent::SurfaceCreated)
                update();
            break;
        case QEvent::Expose:
            // Mapped: a native window replaced in any other way is caught here at the latest.
            if (view_ && watched == view_->window()->windowHandle()) update();
            break;
        default:
            break;
    }
    return false;
}

void ExcludeFromScreenCaptureModifier::update() {
    if (!view_) return;
    QWidget* window = view_->window();
    if (window != view_) window->installEventFilter(this);  // installing twice keeps one filter
    // A window without a native window yet is marked when it is shown (Show comes first).
    if (!window->testAttribute(Qt::WA_WState_Created) && !window->isVisible()) return;
    QWindow* handle = window->windowHandle();
    if (!handle) return;
    handle->installEventFilter(this);  // for the native windows Qt gives it later
    if (!handle->handle()) return;     // marked when its native window is created
    // The QWindow's id, not the widget's: the widget keeps a replaced native window's id.
    const WId id = handle->winId();
    if (window == window_ && id == markedWinId_) return;
    window_ = window;
    markedWinId_ = id;
    mark(window);
}

void ExcludeFromScreenCaptureModifier::mark(QWidget* window) {
    ++markCount_;
    markWindowExcludedFromCapture(window->windowHandle());
}

ExcludeFromScreenCaptureModifier* excludeFromScreenCapture(QWidget* view) {
    return new ExcludeFromScreenCaptureModifier(view);
}

}  // namespace vistrel::views
