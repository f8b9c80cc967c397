#pragma once

// The windows of the live overlays: each covers the recorded display, ignores the mouse, stays
// above other windows and is shaped to what it draws (hidden while it draws nothing).

#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include "views/overlays/LiveOverlays.h"

namespace vistrel {

class RippleOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStartDiameter = 30;
    static constexpr double kEndDiameter = 84;
    static constexpr double kLineWidth = 2.5;
    static constexpr int kAnimationMilliseconds = 450;

    RippleOverlayView(RippleOverlayState& state, QSize size);

    // The ring's diameter and opacity at animation progress 0…1 (ease-out in time).
    double diameter() const;
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stateChanged();
    void updateShape();

    RippleOverlayState& state_;
    QVariantAnimation animation_;
    double progress_ = 0;
};

class KeyboardBadgeOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFontSize = 22;
    static constexpr int kHorizontalPadding = 14;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kCornerRadius = 8;
    static constexpr int kBottomPadding = 60;
    static constexpr int kFadeMilliseconds = 200;

    KeyboardBadgeOverlayView(KeyboardBadgeOverlayState& state, QSize size);

    // Where the badge of the text showing sits, in view coordinates (empty when none).
    QRect badgeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void stateChanged();
    void updateShape();
    QFont badgeFont() const;

    KeyboardBadgeOverlayState& state_;
    QString shownText_;  // kept while fading out
    QVariantAnimation fade_;
    double opacity_ = 0;
};

}  // namespace vistrel
