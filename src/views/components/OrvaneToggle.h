#pragma once

#include <QWidget>

#include "designkit/Color.h"

class QVariantAnimation;

namespace vistrel::views {

// The look of the application's switch: a 44 × 26 track (accent when on, a faint fill when off)
// with a white 22-point knob 9 points right (on) or left (off) of the track's centre.
struct OrvaneToggleStyle {
    static constexpr double trackWidth = 44;
    static constexpr double trackHeight = 26;
    static constexpr double trackRadius = 12;
    static constexpr double knobSize = 22;
    static constexpr double knobTravel = 9;
    static constexpr int animationMs = 250;

    static designkit::Color trackColor(bool isOn);
    static double knobOffset(bool isOn) { return isOn ? knobTravel : -knobTravel; }
};

// A labelled switch: the label on the left, the switch on the right. Only a click on the switch
// toggles, or Space while it has the keyboard focus (Tab; the kit's focus ring then circles the
// switch); the knob slides with a slight spring.
class OrvaneToggle : public QWidget {
    Q_OBJECT
public:
    OrvaneToggle(const QString& label, bool isOn, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool on);  // does not emit toggled
    QString label() const { return label_; }
    // The switch's frame in the widget.
    QRectF switchRect() const;
    // 0 (off) … 1 (on): where the knob is drawn now.
    double knobPosition() const { return position_; }

    QSize sizeHint() const override;

signals:
    void toggled(bool isOn);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void animateTo(bool on);
    void flip();  // the user's toggle: moves the knob and emits toggled

    QString label_;
    bool isOn_;
    double position_;
    bool pressedOnSwitch_ = false;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace vistrel::views
