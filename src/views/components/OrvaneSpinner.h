#pragma once

#include <QWidget>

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
    bool isAnimating_ = false;
    double angle_ = 0;
    QVariantAnimation* rotation_;
};

}  // namespace vistrel::views
