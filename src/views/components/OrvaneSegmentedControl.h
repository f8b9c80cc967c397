#pragma once

#include <vector>

#include <QVariant>
#include <QWidget>

class QVariantAnimation;

namespace vistrel::views {

// A row of segments, one per option; every segment whose value equals the selection is
// highlighted in the accent colour. Clicking a segment selects its value. It takes the keyboard
// focus by Tab (the kit's focus ring then circles the row); the arrow keys then select the
// option before or after the selected one. Values are compared with QVariant's equality, so any
// equatable value type that QVariant holds works.
class OrvaneSegmentedControl : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString label;
    };

    OrvaneSegmentedControl(QVariant selection, std::vector<Option> options, QWidget* parent = nullptr);

    const QVariant& selection() const { return selection_; }
    void setSelection(const QVariant& value);  // does not emit selectionChanged
    const std::vector<Option>& options() const { return options_; }
    bool isSegmentSelected(int index) const;
    // The segment's frame in the widget. Wider than its natural width (the sum of the padded
    // labels), the control widens every segment by the same amount.
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A click or an arrow key chose a value (a click also when it equals the current selection).
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The option `step` places after (or before) the selected one, or nothing past either end.
    // With no option selected, the first step forwards selects the first and backwards the last.
    int neighbourOption(int step) const;
    void choose(int index);
    void animateHighlights();
    double naturalWidth() const;

    QVariant selection_;
    std::vector<Option> options_;
    std::vector<double> highlight_;  // drawn highlight per segment, 0…1
    std::vector<double> from_;
    QVariantAnimation* animation_ = nullptr;
    int pressed_ = -1;
};

}  // namespace vistrel::views
