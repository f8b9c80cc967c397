#pragma once

#include <QWidget>

#include "designkit/Color.h"

class QVariantAnimation;

namespace vistrel::views {

// An activity spinner: 70 % of a circle stroked in the accent colour with round caps, turning
// once every 0.7 s from the moment it is first shown.
class OrvaneSpinner : public QWidget {
    Q_OBJECT
public:
    OrvaneSpinner(double size, double lineWidth, QWidget* parent = nullptr);

    bool isAnimating() const { return isAnimating_; }
    double angle() const { return angle_; }  // current rotation, degrees
    // The arc's colour (the accent colour unless set).
    void setColor(const designkit::Color& color);
    const designkit::Color& color() const { return color_; }
    QSize sizeHint() const override;

    static constexpr int periodMs = 700;
    static constexpr double arcFraction = 0.7;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    double lineWidth_;
    designkit::Color color_ = designkit::Color::accentColor;
    bool isAnimating_ = false;
    double angle_ = 0;
    QVariantAnimation* rotation_;
};

}  // namespace vistrel::views
