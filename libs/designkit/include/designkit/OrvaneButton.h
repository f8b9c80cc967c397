#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QFont>
#include <QMarginsF>
#include <QSizeF>

#include "designkit/Color.h"
#include "designkit/OrvaneFocusRing.h"

class QVariantAnimation;

namespace vistrel::designkit {

// Everything a button style decides for one state (pressed or not).
struct ButtonLook {
    enum class Shape { roundedRect, circle };
    enum class Border { inside, centered };

    QFont font;
    Color foreground = Color::primary;
    QMarginsF padding;
    std::optional<QSizeF> frame;  // a fixed frame, label centred (icon styles)
    Shape shape = Shape::roundedRect;
    double cornerRadius = 0;
    Color background = Color::clear;
    Color border = Color::clear;
    Border borderPlacement = Border::inside;
    double scale = 1;       // about the centre
    double opacity = 1;     // of the whole button
    double symbolSize = 0;  // height of a symbol label; 0 means the font's size
    int animationMs = 0;    // ease-out duration of the change between the two states
};

// A button style: how a button looks when pressed and when not.
class ButtonStyle {
public:
    virtual ~ButtonStyle() = default;
    virtual ButtonLook look(bool pressed) const = 0;
};

// A push button drawn entirely by a ButtonStyle. Its label is a text, a symbol (see
// paintSymbol) or both, symbol first. It takes the keyboard focus by Tab, shows the kit's focus
// ring around its shape while it has it, and Space presses it.
class OrvaneStyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit OrvaneStyledButton(const QString& text, std::shared_ptr<const ButtonStyle> style,
                                QWidget* parent = nullptr);

    void setButtonStyle(std::shared_ptr<const ButtonStyle> style);
    const ButtonStyle* buttonStyle() const { return style_.get(); }
    void setSymbol(const std::string& symbolName);
    const std::string& symbol() const { return symbol_; }

    // 0 (released) … 1 (pressed); follows the pressed state with the style's animation.
    double pressAmount() const { return pressAmount_; }
    // The look being drawn now, between the released and the pressed look.
    ButtonLook currentLook() const;
    // The outline of its shape at rest, which the focus ring follows.
    FocusRingShape focusRingShape() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void animatePress(bool pressed);
    // The frame the shape fills: the look's fixed frame, centred, or the whole button.
    QRectF shapeBox(const ButtonLook& look) const;

    std::shared_ptr<const ButtonStyle> style_;
    std::string symbol_;
    double pressAmount_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

// The kit's text button: medium face at 14, accent background when active.
class OrvaneButtonStyle : public ButtonStyle {
public:
    explicit OrvaneButtonStyle(bool isActive = false) : isActive(isActive) {}
    ButtonLook look(bool pressed) const override;
    bool isActive;

    static std::shared_ptr<const OrvaneButtonStyle> orvane(bool isActive = false) {
        return std::make_shared<OrvaneButtonStyle>(isActive);
    }
};

// The kit's round icon button in a square frame of `size`.
class OrvaneIconButtonStyle : public ButtonStyle {
public:
    explicit OrvaneIconButtonStyle(double size = 32) : size(size) {}
    ButtonLook look(bool pressed) const override;
    double size;

    static std::shared_ptr<const OrvaneIconButtonStyle> orvaneIcon(double size = 32) {
        return std::make_shared<OrvaneIconButtonStyle>(size);
    }
};

}  // namespace vistrel::designkit
