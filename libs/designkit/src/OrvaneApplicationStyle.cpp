#include "designkit/OrvaneApplicationStyle.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

#include "designkit/Color.h"
#include "designkit/OrvaneTypography.h"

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
// later Space or Return goes to the window instead of pressing that button again.
class OrvaneStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Button_FocusPolicy) return Qt::TabFocus;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

void applyOrvaneApplicationStyle(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new OrvaneStyle(fusion));
    app.setPalette(orvanePalette());
    app.setFont(orvaneFont(13, OrvaneFontWeight::regular));
}

}  // namespace vistrel::designkit
