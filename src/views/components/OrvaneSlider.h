#pragma once

#include <QString>
#include <QWidget>

namespace vistrel::views {

// A labelled slider: a header row (label, and the formatted value when `showValue`) above an
// 18-point track with an accent fill and a white thumb. Only the thumb drags, after the pointer
// has moved 10 points; the value follows the pointer's position along the track, pinned at the
// bounds. Clicking the rail does nothing. It takes the keyboard focus by Tab (the kit's focus ring
// then circles the track); the arrow keys move the value by `keyStep()`, Page Up and Page Down by
// ten steps, Home and End to the bounds.
class OrvaneSlider : public QWidget {
    Q_OBJECT
public:
    OrvaneSlider(double value, double lowerBound, double upperBound, const QString& label, bool showValue,
                 const QString& valueFormat, QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);  // does not emit valueChanged
    double lowerBound() const { return lower_; }
    double upperBound() const { return upper_; }
    // The header's value text: the value through `valueFormat`, locale-independent.
    QString valueText() const;
    bool showsValue() const { return showValue_; }

    // Geometry, in widget coordinates.
    QRectF trackRect() const;
    QRectF thumbRect() const;
    // f = (value − lower) / (upper − lower), the filled fraction (0 for an empty range).
    double fraction() const;
    // What one arrow key adds or takes away: a hundredth of the range unless set.
    double keyStep() const;
    void setKeyStep(double step) { keyStep_ = step; }

    QSize sizeHint() const override;

    static constexpr double trackHeight = 18;
    static constexpr double thumbSize = 18;
    static constexpr double minimumDragDistance = 10;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double headerHeight() const;
    void setValueByUser(double value);  // clamped to the range; emits valueChanged when it changed

    double value_;
    double lower_;
    double upper_;
    QString label_;
    bool showValue_;
    QString valueFormat_;
    bool pressOnThumb_ = false;
    bool dragging_ = false;
    QPointF pressPos_;
    double keyStep_ = 0;
};

}  // namespace vistrel::views
