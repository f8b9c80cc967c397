#pragma once

// The small pieces the export settings view is built from: labels in the window's text styles,
// the labelled setting row, check boxes with help, elided labels, warning lines, buttons.

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "designkit/Color.h"
#include "designkit/OrvaneButton.h"
#include "views/components/OrvaneSegmentedControl.h"
#include "views/components/OrvaneSlider.h"
#include "views/components/VistrelButtonStyle.h"

class QHBoxLayout;
class QTextLayout;

namespace vistrel::views {

// A small button of the export bars in one of the application's variants, optionally with a
// symbol before its title. Its accessible name is the title.
designkit::OrvaneStyledButton* styledButton(const char* title, VistrelButtonStyle::Variant variant,
                                            QWidget* parent, const char* symbol = nullptr);

// The note style: the window's face at 10 points in the given colour, one line.
QLabel* noteLabel(const QString& text, QWidget* parent, const designkit::Color& color);
// The label style (13 points) for a setting row's label, in the secondary colour.
QLabel* rowLabel(const QString& text, QWidget* parent);
// A number next to a slider: 10 points, secondary, right-aligned in a fixed width.
QLabel* readoutLabel(int width, QWidget* parent);

// A row of chips that wraps: the chips stand left to right at their own sizes, going on in a
// new line where the width ends, and the last item (the audio badges) stands at the right end of
// the last line, or of a line of its own when it does not fit there. As wide as one chip at
// least; as high as its lines are at the width it gets.
class ChipFlowLayout : public QLayout {
public:
    ChipFlowLayout(int spacing, QWidget* parent);
    ~ChipFlowLayout() override;

    // Adds a chip before the last item (the badges), or as the last item when `trailing`.
    void addChip(QWidget* chip);
    void setTrailing(QWidget* trailing);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (placing them when `apply`); the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    QLayoutItem* trailing_ = nullptr;
};

// A label whose text is cut to the width it gets (in the middle by default), the whole text in
// its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    void setElideMode(Qt::TextElideMode mode);
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    QString full_;
    Qt::TextElideMode mode_ = Qt::ElideMiddle;
};

// A sentence shown whole: wrapped onto as many lines as the width it gets needs, between words
// where it can and anywhere inside a word (a long path) where it must. It asks for the height
// of its lines at its width, so a layout gives it all of them; it is never cut or elided.
class SentenceLabel : public QWidget {
    Q_OBJECT
public:
    // `preferredWidth`: the width it asks for when the sentence is longer than one line of it.
    SentenceLabel(int preferredWidth, int minimumWidth, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The lines the sentence takes at `width`.
    int lineCount(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the sentence out at `width`; returns its height.
    double layOut(QTextLayout& layout, int width) const;
    QString text_;
    int preferredWidth_;
    int minimumWidth_;
};

// An orange warning: a triangle and the text, on one line (cut, whole text as tooltip) or
// wrapped onto as many lines as it needs.
class WarningLine : public QWidget {
    Q_OBJECT
public:
    WarningLine(const QString& text, bool oneLine, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    bool oneLine_;
    QLabel* label_;
};

// A duration/audio badge of the chip bar: symbol and label on a faint rounded fill.
class InfoBadge : public QWidget {
    Q_OBJECT
public:
    InfoBadge(const char* icon, const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const char* icon_;
    QString label_;
};

// A check box of the quick export: the title in the label style; its tooltip is the help text.
class QuickOptionBox : public QAbstractButton {
    Q_OBJECT
public:
    QuickOptionBox(const QString& title, QWidget* parent = nullptr);
    void setHelp(const QString& help) { setToolTip(help); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF boxRect() const;  // the check box's square
};

// A segmented picker of fixed width.
OrvaneSegmentedControl* segmentedPicker(std::vector<OrvaneSegmentedControl::Option> options,
                                        const QVariant& selection, int width, QWidget* parent);

// Shows a value in a picker; nothing happens when it already shows it (a new selection animates).
inline void showSelection(OrvaneSegmentedControl* picker, const QVariant& value) {
    if (picker->selection() != value) picker->setSelection(value);
}

// A slider over [lower, upper] that moves in steps of `step`, fixed width, without its own label.
class StepSlider : public OrvaneSlider {
    Q_OBJECT
public:
    StepSlider(const QString& name, double value, double lower, double upper, double step, int width,
               QWidget* parent = nullptr);
signals:
    void stepped(double value);

private:
    double step_;
};

// A colour well: a swatch that opens the colour picker (without opacity).
class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    ColorWell(const QString& name, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    QSize sizeHint() const override { return {38, 22}; }

signals:
    void picked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A row: the label in the label style, then the given widgets, 8 points apart.
QHBoxLayout* settingRow(const QString& label, QWidget* parent, std::vector<QWidget*> content);

}  // namespace vistrel::views
