#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "designkit/OrvaneShapedWindow.h"

namespace vistrel::designkit {

// The dark pill a hover tooltip shows: the label and, on a second line, the shortcut.
class OrvaneTooltipPill : public OrvaneShapedWindow {
    Q_OBJECT
public:
    OrvaneTooltipPill(const QString& text, const std::optional<QString>& shortcut, QWidget* parent);
    QSize sizeHint() const override;

    static constexpr double maxWidth = 220;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textRect(double width) const;
    QString text_;
    std::optional<QString> shortcut_;
};

// The kit's hover tooltip: after the pointer has rested on the view for 350 ms the pill fades
// in 30 points below it (above it for the top edge), kept at least 8 points inside the window.
// A pill taller than that (a label with its shortcut line) never reaches over the view: it
// keeps a gap of `minimumGap` to the view's edge, so no line of it is hidden by the view.
// Leaving the view or clicking it hides the pill at once, and after a click (or a right-click
// that opens a menu) it stays hidden until the pointer leaves and enters again. It is not shown
// while a menu or other popup is open. It never takes clicks or hover.
class OrvaneTooltipModifier : public QObject {
    Q_OBJECT
public:
    // Runs `callback` after `ms` milliseconds on the main thread. Tests install a fake clock.
    using Scheduler = std::function<void(int ms, std::function<void()> callback)>;
    static void setScheduler(Scheduler scheduler);  // nullptr restores the real timer

    static constexpr int delayMs = 350;
    static constexpr double verticalOffset = 30;
    static constexpr double minimumGap = 4;
    static constexpr double margin = 8;

    OrvaneTooltipModifier(QWidget* target, const QString& text, const std::optional<QString>& shortcut,
                          Qt::Edge edge);
    ~OrvaneTooltipModifier() override;

    const QString& text() const { return text_; }
    const std::optional<QString>& shortcut() const { return shortcut_; }
    Qt::Edge edge() const { return edge_; }
    bool isHovering() const { return isHovering_; }
    bool isShown() const { return isShown_; }
    // The view's frame in its window; the measured pill size (zero before it was first shown).
    QRectF anchorFrame() const;
    QSizeF pillSize() const { return pillSize_; }
    QWidget* pill() const { return pill_; }
    // The pill's frame in the window's coordinates while shown.
    QRectF pillFrame() const;

    // How far the pill moves sideways to stay `margin` inside `container`: right when its left
    // edge would pass the container's left margin (tested first), left for the right margin.
    static double horizontalCorrection(const QRectF& container, const QRectF& anchorFrame,
                                       const QSizeF& pillSize);

signals:
    // A pill was made, before it is first shown (a window that is kept out of screen captures
    // marks it too).
    void pillCreated(QWidget* pill);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovering(bool hovering);
    void show();
    void hide();
    void place();

    QPointer<QWidget> target_;
    QString text_;
    std::optional<QString> shortcut_;
    Qt::Edge edge_;
    bool isHovering_ = false;
    bool isDismissed_ = false;  // clicked since the pointer entered
    bool isShown_ = false;
    QSizeF pillSize_;
    QPointer<OrvaneTooltipPill> pill_;
};

// Puts a hover tooltip on `view` (the modifier is owned by the view).
OrvaneTooltipModifier* orvaneTooltip(QWidget* view, const QString& text,
                                     const std::optional<QString>& shortcut = std::nullopt,
                                     Qt::Edge edge = Qt::BottomEdge);

namespace OrvaneTooltipPositioning {
// The rectangle a pill must stay inside when its own window is not known: the active window's
// bounds, else the primary screen's available area, else an unbounded rectangle.
QRectF currentContainerBounds();
}  // namespace OrvaneTooltipPositioning

}  // namespace vistrel::designkit
