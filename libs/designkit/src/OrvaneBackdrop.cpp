#include "designkit/OrvaneBackdrop.h"

#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include "DesktopWatch.h"
#include "designkit/OrvanePainting.h"
#include "designkit/X11WindowProperties.h"

namespace vistrel::designkit {

Color materialTint(Material material) {
    switch (material) {
        case Material::hudWindow:
            return {0.11, 0.11, 0.12, 0.78};
        case Material::ultraThin:
            return {0.16, 0.16, 0.17, 0.45};
        case Material::sidebar:
            return {0.14, 0.14, 0.15, 0.70};
        case Material::popover:
            return {0.17, 0.17, 0.18, 0.85};
        case Material::menu:
            return {0.15, 0.15, 0.16, 0.85};
        case Material::windowBackground:
            return {0.12, 0.12, 0.13, 1.0};
        case Material::underWindowBackground:
            return {0.09, 0.09, 0.10, 0.80};
    }
    return {0.11, 0.11, 0.12, 1.0};
}

namespace {

bool queryCompositor() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    // The first screen's selection: the recorder runs on single-screen X servers (one screen
    // spanning every monitor).
    return platform::X11WindowProperties(x11->connection()).selectionOwned("_NET_WM_CM_S0");
}

}  // namespace

bool compositorActive() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    // Told by the server when a manager starts or stops.
    if (const DesktopWatch* watch = DesktopWatch::instance()) return watch->compositorActive();
    // Backdrops ask on every paint; a compositing manager starting or stopping is noticed
    // within a second without a server round trip per paint.
    static QElapsedTimer checked;
    static bool active = false;
    if (!checked.isValid() || checked.elapsed() > 1000) {
        active = queryCompositor();
        checked.start();
    }
    return active;
}

namespace {

bool showsThrough(const QWidget& host, BlendingMode mode) {
    if (mode == BlendingMode::withinWindow) return true;
    const QWidget* window = host.window();
    return window && window->testAttribute(Qt::WA_TranslucentBackground) && compositorActive();
}

// Opaque stand-in for what a behind-window material would blur: an average desktop, dimmed.
// It keeps the presets apart (Soft lighter than Deep Black) where nothing shows through.
constexpr Color kDesktop{0.20, 0.20, 0.22, 1};

}  // namespace

void paintMaterial(QPainter& painter, const QRectF& rect, const QWidget& host, Material material,
                   BlendingMode mode, const QPainterPath* clip) {
    Color tint = materialTint(material);
    if (!showsThrough(host, mode)) tint = kDesktop.mixed(tint.opaque(), tint.opacity);
    if (clip) {
        fillPath(painter, *clip, tint);
    } else {
        painter.fillRect(rect, tint.toQColor());
    }
}

OrvaneVisualEffectView::OrvaneVisualEffectView(Material material, BlendingMode blendingMode, QWidget* parent)
    : QWidget(parent), material_(material), blendingMode_(blendingMode) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OrvaneVisualEffectView::setMaterial(Material material) {
    if (material_ == material) return;
    material_ = material;
    update();
}

void OrvaneVisualEffectView::setBlendingMode(BlendingMode mode) {
    if (blendingMode_ == mode) return;
    blendingMode_ = mode;
    update();
}

Color OrvaneVisualEffectView::paintedColor() const {
    Color tint = materialTint(material_);
    return showsThrough(*this, blendingMode_) ? tint : kDesktop.mixed(tint.opaque(), tint.opacity);
}

void OrvaneVisualEffectView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMaterial(painter, rect(), *this, material_, blendingMode_);
}

OrvaneBackgroundFrame::OrvaneBackgroundFrame(QWidget* content, Painter background, QWidget* parent)
    : QWidget(parent), content_(content), background_(std::move(background)) {
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content_) layout->addWidget(content_);
}

void OrvaneBackgroundFrame::setBackground(Painter background) {
    background_ = std::move(background);
    update();
}

void OrvaneBackgroundFrame::paintEvent(QPaintEvent*) {
    if (!background_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    background_(painter, QRectF(rect()), *this);
}

namespace {
OrvaneBackgroundFrame* glass(QWidget* content, double radius, double opacity, double borderOpacity) {
    return new OrvaneBackgroundFrame(content, [=](QPainter& p, const QRectF& r, const QWidget& host) {
        QPainterPath shape = continuousRoundedRect(r, radius);
        paintMaterial(p, r, host, Material::ultraThin, BlendingMode::withinWindow, &shape);
        fillPath(p, shape, Color::black.withOpacity(opacity));
        strokeInside(p, r, radius, Color::white.withOpacity(borderOpacity));
    });
}
}  // namespace

OrvaneBackgroundFrame* orvaneGlass(QWidget* content, double cornerRadius, double opacity) {
    return glass(content, cornerRadius, opacity, 0.08);
}

OrvaneBackgroundFrame* orvaneGlassCompact(QWidget* content, double cornerRadius, double opacity) {
    return glass(content, cornerRadius, opacity, 0.1);
}

OrvaneBackgroundFrame* orvaneGlassEdgeToEdge(QWidget* content, double opacity) {
    return new OrvaneBackgroundFrame(content, [=](QPainter& p, const QRectF& r, const QWidget& host) {
        paintMaterial(p, r, host, Material::ultraThin, BlendingMode::withinWindow);
        p.fillRect(r, Color::black.withOpacity(opacity).toQColor());
    });
}

void setOrvaneHudTint(OrvaneBackgroundFrame* frame, const Color& color, double opacity) {
    frame->setBackground([=](QPainter& p, const QRectF& r, const QWidget& host) {
        paintMaterial(p, r, host, Material::hudWindow, BlendingMode::behindWindow);
        p.fillRect(r, color.withOpacity(opacity).toQColor());
    });
}

OrvaneBackgroundFrame* orvaneHudBackground(QWidget* content, const Color& color, double opacity) {
    auto* frame = new OrvaneBackgroundFrame(content, nullptr);
    setOrvaneHudTint(frame, color, opacity);
    return frame;
}

void orvaneElevation(QWidget* widget, OrvaneDesign::Elevation elevation) {
    const auto s = OrvaneDesign::shadow(elevation);
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setColor(Color::black.withOpacity(s.opacity).toQColor());
    effect->setBlurRadius(s.radius * 2);  // Qt's blur radius spans the whole falloff
    effect->setOffset(0, s.offsetY);
    widget->setGraphicsEffect(effect);
}

namespace {

// Moves and resizes a title-less window: the top strip acts as the hidden title bar, the edges
// as the window frame.
class WindowDragFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || event->type() != QEvent::MouseButtonPress) return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        QWidget* window = widget->window();
        QWindow* handle = window->windowHandle();
        if (!handle || window->isMaximized()) return false;
        const QPoint p = window->mapFromGlobal(me->globalPosition().toPoint());
        constexpr int edge = 5;
        Qt::Edges edges;
        if (p.x() < edge) edges |= Qt::LeftEdge;
        if (p.x() >= window->width() - edge) edges |= Qt::RightEdge;
        if (p.y() < edge) edges |= Qt::TopEdge;
        if (p.y() >= window->height() - edge) edges |= Qt::BottomEdge;
        if (edges) return handle->startSystemResize(edges);
        // Presses reach the window only when no child control took them.
        if (p.y() < 28) return handle->startSystemMove();
        return false;
    }
};

void makeTransparentWindow(QWidget* window, std::optional<QSize> minSize) {
    const bool wasVisible = window->isVisible();
    window->setAttribute(Qt::WA_TranslucentBackground, compositorActive());
    window->setAutoFillBackground(false);
    if (minSize) window->setMinimumSize(*minSize);
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    if (window->property("orvaneDragFilter").isNull()) {
        auto* filter = new WindowDragFilter(window);
        window->installEventFilter(filter);
        window->setProperty("orvaneDragFilter", true);
    }
    if (wasVisible) window->show();  // changing window flags hides the window
}

}  // namespace

void orvaneTransparentWindow(QWidget* content, std::optional<QSize> minSize) {
    // A window not shown yet takes its chrome at once: it never appears framed, and the window
    // manager places it as the frameless window it is.
    if (content->isWindow() && !content->isVisible()) {
        makeTransparentWindow(content, minSize);
        return;
    }
    QPointer<QWidget> guard(content);
    QTimer::singleShot(0, content, [guard, minSize] {
        if (!guard) return;
        if (QWidget* window = guard->window()) makeTransparentWindow(window, minSize);
    });
}

}  // namespace vistrel::designkit
