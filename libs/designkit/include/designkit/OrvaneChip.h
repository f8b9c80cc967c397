#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QMarginsF>

#include "designkit/Color.h"

class QPainter;

namespace vistrel::designkit {

// The look of a chip: in its own colour, standard, plain outline, or bare text (tab).
struct OrvaneChipStyle {
    enum class Kind { colored, standard, plain, tabBare };
    Kind kind = Kind::standard;
    Color color;  // for `colored` only

    static OrvaneChipStyle colored(const Color& c) { return {Kind::colored, c}; }
    static OrvaneChipStyle standard() { return {Kind::standard, {}}; }
    static OrvaneChipStyle plain() { return {Kind::plain, {}}; }
    static OrvaneChipStyle tabBare() { return {Kind::tabBare, {}}; }

    friend bool operator==(const OrvaneChipStyle& a, const OrvaneChipStyle& b) {
        return a.kind == b.kind && (a.kind != Kind::colored || a.color == b.color);
    }
};

enum class OrvaneChipSize { compact, comfortable };

// The chip's chrome (padding, fill, inner border, hit shape) on its own.
struct OrvaneChipChrome {
    bool isSelected = false;
    Color tint = Color::orvaneAccent;
    OrvaneChipStyle style;
    OrvaneChipSize size = OrvaneChipSize::compact;

    static constexpr double cornerRadius = 8;
    QMarginsF padding() const;
    Color fill() const;
    Color border() const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

// A small rounded button with an optional symbol, a label and an optional trailing widget.
class OrvaneChip : public QAbstractButton {
    Q_OBJECT
public:
    OrvaneChip(const QString& label, std::optional<std::string> icon, bool isSelected, const Color& tint,
               OrvaneChipStyle style, OrvaneChipSize size, bool isDisabled, QWidget* trailing,
               std::function<void()> action, QWidget* parent = nullptr);

    OrvaneChipChrome chrome() const { return {isSelected_, tint_, style_, size_}; }
    Color foreground() const;
    QFont labelFont() const;
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    QWidget* trailing() const { return trailing_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    double contentWidth() const;

    std::optional<std::string> icon_;
    bool isSelected_;
    Color tint_;
    OrvaneChipStyle style_;
    OrvaneChipSize size_;
    QWidget* trailing_;
};

}  // namespace vistrel::designkit
