#pragma once

// The recorder bar's small controls. They share one look: a 36-point-high area with a rounded
// rectangle (radius 6, continuous corners) that is also the hit area, filled with the chip
// colour while hovered (fading in and out over 0.12 s), an icon row and, outside compact mode,
// a caption. A single click anywhere in the area runs the control's action.

#include <functional>
#include <optional>

#include <QString>
#include <QElapsedTimer>
#include <QWidget>

#include "designkit/Color.h"
#include "views/recorder/RecorderRules.h"

class QVariantAnimation;

namespace vistrel::views {

// A view that answers to a single click: a left press and release inside its hit area run its
// action once (a tap, not a push button).
class TapArea : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(std::function<void()> action, QWidget* parent = nullptr);
    bool isPressed() const { return pressed_; }

protected:
    // The hit area: the whole rectangle unless a control says otherwise.
    virtual bool hitTest(const QPointF& point) const;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> action_;
    bool pressed_ = false;
};

// The thin bar under a microphone indicator: a track in white at 12 % and the filled part in
// the accent colour; level changes move it over 0.12 s (ease-out). The fraction is worked out
// from the time when it is painted, and it is painted about every kRepaintIntervalMs while it
// moves, and only when its drawn end moves: no animation timer ticks faster than that, and
// nothing wakes once the bar stands still.
class AudioLevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMoveMs = 120;
    explicit AudioLevelMeter(QWidget* parent = nullptr);
    void setLevel(float level);
    float level() const { return level_; }
    // An inactive device's meter is drawn at 30 %.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    // The fraction to be drawn now (moving towards levelMeterFraction(level)).
    double shownFraction() const { return fractionAt(clock_.elapsed()); }
    // Whether it waits to paint again (the bar still moves, or a paint was put off).
    bool moving() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // About one repaint per kRepaintIntervalMs, 20 a second: as often as levels come while the
    // bar is up, since a microphone's level moves almost all the time, even in a quiet room, and
    // each repaint of the meter repaints the bar beneath it and waits for the X server. A new
    // level paints at once when the last paint is at least kRepaintIntervalMs - kEarlyMs old
    // (levels come with some jitter), so the level and the repaint take one wake-up.
    static constexpr int kRepaintIntervalMs = 50;
    static constexpr int kEarlyMs = 10;
    double fractionAt(qint64 ms) const;
    long drawnEnd(double fraction) const;
    // Paints now when the drawn end moved and the last paint is old enough, or when that time is
    // up; again while the move lasts.
    void repaintWhenDue();

    float level_ = 0;
    double from_ = 0;  // the move: from this fraction at startMs_ towards to_
    double to_ = 0;
    qint64 startMs_ = 0;
    double drawn_ = 0;  // the fraction painted last
    double opacity_ = 1;
    QElapsedTimer clock_;
    QElapsedTimer sinceRepaint_;
    QTimer* repaintTimer_;
};

// What a control shows; the bar sets it again whenever its state changes.
struct RecorderControlLook {
    QString symbol;          // the kit's symbol name; empty with recordDot
    bool recordDot = false;  // a red circle instead of a symbol
    double symbolSize = 15;  // the symbol's point size (the dot's diameter with recordDot)
    double iconRowHeight = 18;
    bool chevron = false;            // a small down-chevron after the symbol
    std::optional<QString> caption;  // none in compact mode
    bool levelRow = false;           // a 2-point row under the caption (meter or clear strip)
    bool levelMeter = false;         // that row holds a level meter
    float level = 0;
    double meterOpacity = 1;
    designkit::Color foreground = designkit::Color::white.withOpacity(0.5);
    bool chipWhileHovered = true;
    double width = 48;
    QString accessibleName;
    friend bool operator==(const RecorderControlLook&, const RecorderControlLook&) = default;
};

class RecorderControl : public TapArea {
    Q_OBJECT
public:
    explicit RecorderControl(std::function<void()> action, QWidget* parent = nullptr);

    void setLook(const RecorderControlLook& look);
    const RecorderControlLook& look() const { return look_; }
    bool isHovered() const { return isHovered_; }
    QSize sizeHint() const override;
    AudioLevelMeter* levelMeter() const { return meter_; }

    static constexpr double height = 36;
    static constexpr double cornerRadius = 6;
    static constexpr int hoverAnimationMs = 120;

signals:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void layoutMeter();
    RecorderControlLook look_;
    bool isHovered_ = false;
    double chipOpacity_ = 0;
    QVariantAnimation* hoverAnimation_;
    AudioLevelMeter* meter_;
};

// The look of one capture source's button (Display, Window, Area).
RecorderControlLook sourceButtonLook(CaptureSource source, bool isSelected, bool compactMode);

// The look of a media indicator (camera, microphone, audio).
struct MediaIndicatorState {
    QString icon;
    QString activeIcon;
    QString label;
    bool isActive = false;
    bool compactMode = false;
    bool showChevron = true;
    std::optional<QString> deviceName;
    float audioLevel = 0;
    bool showLevelMeter = false;
};
RecorderControlLook mediaIndicatorLook(const MediaIndicatorState& state);
// The caption (and accessible name) of an indicator: the device name while active and named.
QString mediaIndicatorCaption(const MediaIndicatorState& state);

// The close button: a 26-point circle with an "xmark", brighter while hovered (fading in and out
// over 0.12 s).
class RecorderCloseButton : public TapArea {
    Q_OBJECT
public:
    explicit RecorderCloseButton(std::function<void()> action, QWidget* parent = nullptr);
    bool isHovered() const { return isHovered_; }
    // 0 (not hovered) to 1 (hovered), following the hover's ease-out.
    double hoverFraction() const { return hoverFraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitTest(const QPointF& point) const override;  // the circle

private:
    bool isHovered_ = false;
    double hoverFraction_ = 0;
    QVariantAnimation* hoverAnimation_;
};

// A plain symbol button of the recording bar (pause, resume, stop).
class RecordingBarButton : public TapArea {
    Q_OBJECT
public:
    RecordingBarButton(std::function<void()> action, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// The recording bar's pulse dot: a red circle fading between 0.4 and 1.0, 0.8 s each way,
// while it is on screen.
class PulseDot : public QWidget {
    Q_OBJECT
public:
    explicit PulseDot(QWidget* parent = nullptr);
    bool isPulsing() const;
    double opacity() const { return opacity_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_ = 0.4;
    QVariantAnimation* pulse_;
};

}  // namespace vistrel::views
