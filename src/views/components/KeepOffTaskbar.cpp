#include "views/components/KeepOffTaskbar.h"

#include <cstdint>

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include "designkit/X11WindowProperties.h"

namespace vistrel::views {
namespace {
// The native window that carries the states, kept on its QWindow.
constexpr char kOffTaskbarProperty[] = "vistrelOffTaskbar";
}  // namespace

bool keepOffTaskbar(QWidget* window) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    window->winId();
    QWindow* handle = window->windowHandle();
    if (!handle) return false;
    // The QWindow's own id: Qt may replace the native window without telling the widget.
    const auto id = static_cast<std::uint32_t>(handle->winId());
    if (handle->property(kOffTaskbarProperty).toUInt() == id) return false;
    handle->setProperty(kOffTaskbarProperty, id);
    const platform::X11WindowProperties properties(x11->connection());
    properties.addWindowStates(id, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"},
                               handle->isVisible());
    properties.flush();
    return true;
}

}  // namespace vistrel::views
