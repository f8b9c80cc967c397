#pragma once

#include <QLabel>
#include <QWidget>

#include "designkit/Color.h"

namespace vistrel::designkit {

// Gives any widget the section-title look: system font 13, medium, orvaneTextSecondary.
void orvaneSectionHeader(QWidget* widget);

class OrvaneSectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit OrvaneSectionHeader(const QString& title, QWidget* parent = nullptr);
};

// A filled circle of `size`, optionally glowing in its own colour.
class OrvaneStatusDot : public QWidget {
    Q_OBJECT
public:
    OrvaneStatusDot(const Color& color, double size, bool glow, QWidget* parent = nullptr);
    void setColor(const Color& color);
    void setGlow(bool glow);
    Color color() const { return color_; }
    bool glow() const { return glow_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Color color_;
    double size_;
    bool glow_;
};

enum class OrvanePillBadgeStyle { soft, solid };

// Upper-case text in a capsule: a faint tint (soft) or the full tint with white text (solid).
class OrvanePillBadge : public QWidget {
    Q_OBJECT
public:
    OrvanePillBadge(const QString& text, const Color& tint, OrvanePillBadgeStyle style,
                    QWidget* parent = nullptr);
    QString displayedText() const;  // the text as shown, in upper case
    Color fillColor() const;
    Color textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Color tint_;
    OrvanePillBadgeStyle style_;
};

// A 1-point hairline with 12 points of margin left and right.
class OrvaneDivider : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {25, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A count in the tint colour, rounded semibold 12 with monospaced digits, no background.
class OrvaneCountBadge : public QLabel {
    Q_OBJECT
public:
    OrvaneCountBadge(long long count, const Color& tint, QWidget* parent = nullptr);
    void setCount(long long count);
};

}  // namespace vistrel::designkit
