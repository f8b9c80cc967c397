#pragma once

// The recorder bar's popovers: frameless popup panels 260 points wide that open below their
// control, no lower than the screen's available area (a panel too tall for that scrolls, its
// scroll bar beside it), and close with a click elsewhere. Their contents are built from the
// recorder model and built again whenever it changes; every choice goes straight into the model.

#include <functional>

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include "designkit/Color.h"
#include "designkit/OrvaneShapedWindow.h"
#include "views/recorder/RecorderControls.h"
#include "views/recorder/RecorderModel.h"

class QLabel;
class QVBoxLayout;

namespace vistrel::views {

class WindowContentScrollArea;

// A titled group of a popover: the title (system font 9, semibold, tertiary) above its items,
// 6 points apart, inset by 12 at the sides and 10 above and below.
class PopoverSection : public QWidget {
    Q_OBJECT
public:
    explicit PopoverSection(const QString& title, QWidget* parent = nullptr);
    void addItem(QWidget* item);
    QString title() const;

private:
    QVBoxLayout* layout_;
    QLabel* title_;
};

// A line of white at 8 %, 1 point high, inset by 12 at the sides.
class PopoverDivider : public QWidget {
    Q_OBJECT
public:
    explicit PopoverDivider(double verticalInset = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double verticalInset_;
};

// A row of a picker: the whole rectangle answers to a single click.
class PickerRow : public TapArea {
    Q_OBJECT
public:
    struct Content {
        QString leadingSymbol;  // tick circle of the audio picker, or empty
        designkit::Color leadingColor = designkit::Color::secondary;
        QString symbol;  // the device or display symbol
        double symbolSize = 12;
        double symbolWidth = 16;
        QString name;
        QString subtitle;        // empty: a one-line row
        bool checkmark = false;  // the trailing accent checkmark
        double verticalInset = 5;
    };
    PickerRow(const Content& content, std::function<void()> action, QWidget* parent = nullptr);
    const Content& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
};

// A permission and its state: "OK" in green or "Missing" in orange.
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    PermissionRow(const QString& icon, const QString& title, bool isGranted, QWidget* parent = nullptr);
    bool isGranted() const { return isGranted_; }
    QString statusText() const;

private:
    bool isGranted_;
};

// A link-style button: a small symbol and a text in the accent colour.
class PopoverLink : public TapArea {
    Q_OBJECT
public:
    PopoverLink(const QString& symbol, const QString& text, double textSize, std::function<void()> action,
                QWidget* parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QString text_;
    double textSize_;
    designkit::Color color_;
};

// The panel: the popover backdrop (head-up-display material under black at 35 %) behind a
// 260-point column whose content the popover builds from the model. Closing it by any means
// clears its flag in the model.
class RecorderPopover : public designkit::OrvaneShapedWindow {
    Q_OBJECT
public:
    RecorderPopover(RecorderModel& model, RecorderModel::Panel panel, QWidget* parent = nullptr);
    RecorderModel::Panel panel() const { return panel_; }
    // Opens below `anchor`, centred on it, kept on its screen.
    void popUp(QWidget* anchor);
    // Builds the content again from the model (on the next turn, so that the row whose click
    // changed the model is not deleted while it handles the click).
    void scheduleRebuild();
    void rebuildNow();
    QWidget* content() const { return content_; }

    static constexpr int panelWidth = 260;
    static constexpr double arrowHeight = 8;
    // The panel with its arrow, in the popover's coordinates.
    QPainterPath shape() const;
    double arrowX() const { return arrowX_; }

    // Runs the folder chooser of the settings popover over `parent` (the bar), opened in
    // `startFolder` (the recordings folder, or its nearest existing parent); tests replace it. Returns the
    // chosen folder or an empty text when cancelled.
    static std::function<QString(QWidget* parent, const QString& startFolder)> chooseFolder;
    // The default chooser: a modal folder dialog of `parent` (the bar) that stays above it.
    static QString chooseFolderInDialog(QWidget* parent, const QString& startFolder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Every press and release while the panel is open come here (it holds the pointer). A click
    // outside it closes it; one on another control of the bar then goes on to that control, which
    // does what its click does: a popover closes when the user turns elsewhere and takes no click
    // away. A click on the control the panel hangs from only closes it (each click there opens or
    // closes the panel). The panel closes on the press, or, when the press is on another control,
    // on the release, which the panel holds the pointer for: that control gets the whole click.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateShape();
    // The bar's control under `at` (global) that a click outside the panel goes on to; none on the
    // panel's own control, off the bar, or where no control lies.
    QWidget* controlOutsideAt(const QPoint& at) const;
    QWidget* buildContent();
    QWidget* buildSettings();
    QWidget* buildDisplayPicker();
    QWidget* buildMicrophonePicker();
    QWidget* buildWebcamPicker();
    QWidget* buildAudioInputPicker();

    RecorderModel& model_;
    RecorderModel::Panel panel_;
    WindowContentScrollArea* scroll_;
    QPointer<QWidget> content_;
    bool rebuildScheduled_ = false;
    double arrowX_ = panelWidth / 2.0;
    QPointer<QWidget> anchor_;  // the control it hangs from
    // Pressed outside the panel, on another control of the bar: the control and where.
    QPointer<QWidget> pressedControl_;
    QPointF pressedAt_;
};

}  // namespace vistrel::views
