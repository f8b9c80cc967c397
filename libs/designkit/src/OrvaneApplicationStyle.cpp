#include "designkit/OrvaneApplicationStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPlatformSurfaceEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>

#include "designkit/Color.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "designkit/X11WindowProperties.h"

namespace vistrel::designkit {

QPalette orvanePalette() {
    QPalette p;
    auto set = [&](QPalette::ColorRole role, const Color& c, const Color& disabled) {
        p.setColor(QPalette::Active, role, c.toQColor());
        p.setColor(QPalette::Inactive, role, c.toQColor());
        p.setColor(QPalette::Disabled, role, disabled.toQColor());
    };
    const Color window{0.09, 0.09, 0.10, 1};
    const Color base{0.12, 0.12, 0.13, 1};
    const Color text = Color::primary;
    const Color dimmed = Color::white.withOpacity(0.35);
    set(QPalette::Window, window, window);
    set(QPalette::WindowText, text, dimmed);
    set(QPalette::Base, base, window);
    set(QPalette::AlternateBase, {0.14, 0.14, 0.15, 1}, window);
    set(QPalette::Text, text, dimmed);
    set(QPalette::PlaceholderText, Color::orvaneTextTertiary, dimmed);
    set(QPalette::Button, {0.17, 0.17, 0.18, 1}, {0.13, 0.13, 0.14, 1});
    set(QPalette::ButtonText, text, dimmed);
    set(QPalette::BrightText, Color::systemRed, dimmed);
    set(QPalette::Highlight, Color::accentColor, {0.25, 0.25, 0.27, 1});
    set(QPalette::HighlightedText, Color::white, dimmed);
    set(QPalette::Link, Color::accentColor, dimmed);
    set(QPalette::LinkVisited, Color::vibrantBlue, dimmed);
    set(QPalette::ToolTipBase, {0.17, 0.17, 0.18, 1}, {0.17, 0.17, 0.18, 1});
    set(QPalette::ToolTipText, Color::white.withOpacity(0.9), dimmed);
    set(QPalette::Light, {0.30, 0.30, 0.32, 1}, {0.30, 0.30, 0.32, 1});
    set(QPalette::Midlight, {0.22, 0.22, 0.24, 1}, {0.22, 0.22, 0.24, 1});
    set(QPalette::Mid, {0.16, 0.16, 0.17, 1}, {0.16, 0.16, 0.17, 1});
    set(QPalette::Dark, {0.06, 0.06, 0.07, 1}, {0.06, 0.06, 0.07, 1});
    set(QPalette::Shadow, Color::black, Color::black);
    return p;
}

namespace {

// Fusion, except that buttons (push buttons, check boxes, the kit's own) take the keyboard focus
// only by Tab, never by a click: a click on a button does not leave it holding the keyboard, so a
// later Space or Return goes to the window instead of pressing that button again. The alerts'
// icons and those of their buttons are the kit's symbols, drawn at the scale of the screen they
// show on (Fusion's are small bitmaps, blocky when scaled up). A check box is outlined in the
// tertiary text's grey: Fusion outlines it a shade darker than the window, which on the dark
// palette leaves an unchecked box all but unseen; the grey stands out from the window's and the
// menus' backgrounds at 3:1 or more.
class OrvaneStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // Fusion's own outline in the accent colour shows a box that has the keyboard; a disabled
        // box keeps its faint one.
        const bool focusOutline =
            (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        if (element != PE_IndicatorCheckBox || focusOutline || !(option->state & State_Enabled)) return;
        // Over Fusion's outline: its box's rectangle, on whole pixels.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(0.5, 0.5);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Color::orvaneTextTertiary.toQColor(), 1));
        painter->drawRect(QRectF(option->rect.adjusted(0, 0, -1, -1)));
        painter->restore();
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Button_FocusPolicy) return Qt::TabFocus;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        switch (icon) {
            case SP_MessageBoxWarning:
                return symbolIcon("exclamationmark.triangle.fill", Color::systemOrange);
            case SP_MessageBoxCritical:
                return symbolIcon("xmark.circle.fill", Color::systemRed);
            case SP_MessageBoxInformation:
                return symbolIcon("info.circle", Color::accentColor);
            case SP_MessageBoxQuestion:
                return symbolIcon("questionmark.circle", Color::accentColor);
            case SP_DialogOkButton:
                return symbolIcon("arrow.turn.down.left", Color::primary);
            case SP_DialogCancelButton:
                return symbolIcon("xmark", Color::primary);
            case SP_DialogSaveButton:
                return symbolIcon("square.and.arrow.down", Color::primary);
            case SP_DialogDiscardButton:
                return symbolIcon("trash", Color::primary);
            default:
                return QProxyStyle::standardIcon(icon, option, widget);
        }
    }
};

// Gives every native window of the application that uses the screen's default visual the
// screen's default colormap (X11WindowProperties::useDefaultColormap), so that programs reading
// the screen window by window (`xwd -root`) see our windows as the screen shows them: when Qt
// creates the window, before it is first mapped; and when a window is exposed with a native
// window not seen yet, for Qt's xcb platform replaces the native window of a window shown again
// after its stays-on-top flag changed, without an event, right before mapping it.
class ScreenColormapKeeper : public QObject {
public:
    ScreenColormapKeeper(platform::X11WindowProperties properties, QObject* parent)
        : QObject(parent), properties_(properties) {
        setObjectName(QString::fromLatin1(kName));
    }
    static constexpr char kName[] = "orvaneScreenColormapKeeper";

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWindowType()) return false;
        switch (event->type()) {
            case QEvent::PlatformSurface:
                if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                    QPlatformSurfaceEvent::SurfaceCreated)
                    keep(static_cast<QWindow*>(watched));
                break;
            case QEvent::Expose:
                keep(static_cast<QWindow*>(watched));
                break;
            default:
                break;
        }
        return false;
    }

private:
    static constexpr char kDoneFor[] = "orvaneScreenColormapFor";

    void keep(QWindow* window) {
        if (!window->handle()) return;
        const auto id = static_cast<qulonglong>(window->winId());
        if (window->property(kDoneFor).toULongLong() == id) return;
        window->setProperty(kDoneFor, id);
        properties_.useDefaultColormap(static_cast<std::uint32_t>(id));
    }

    platform::X11WindowProperties properties_;
};

}  // namespace

void applyOrvaneApplicationStyle(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new OrvaneStyle(fusion));
    app.setPalette(orvanePalette());
    app.setFont(orvaneFont(13, OrvaneFontWeight::regular));
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() ||
        app.findChild<QObject*>(QString::fromLatin1(ScreenColormapKeeper::kName), Qt::FindDirectChildrenOnly))
        return;  // applied before
    app.installEventFilter(new ScreenColormapKeeper(platform::X11WindowProperties(x11->connection()), &app));
}

}  // namespace vistrel::designkit
