#pragma once

// While a recording runs: a white ring that grows from the pointer at every mouse-button press
// (0.45 s, gone 0.55 s after the press) and a dark badge 60 points above the bottom of the
// recorded display with the shortcut just pressed (gone 1.4 s after the last one). Each is a
// click-through window above all others over the recorded display; a display or area
// recording captures it like any other window, a window recording does not.
//
// Without a compositing manager a translucent window would paint black over the desktop, so
// each window is shaped to what it draws and hidden while it shows nothing.

#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

#include "core/capture/CaptureComponents.h"
#include "core/support/Geometry.h"

namespace vistrel {

namespace platform {
class GlobalInputMonitor;
}

class RippleOverlayState : public QObject {
    Q_OBJECT
public:
    static constexpr int kLifetimeMilliseconds = 550;
    struct Ripple {
        QUuid id;
        QPointF position;  // view coordinates: origin at the display's top left, y downwards
    };
    const std::optional<Ripple>& active() const { return active_; }
    // Shows a new ring at `position`, replacing any ring still showing.
    void trigger(QPointF position);

signals:
    void activeChanged();

private:
    std::optional<Ripple> active_;
};

class KeyboardBadgeOverlayState : public QObject {
    Q_OBJECT
public:
    static constexpr int kLifetimeMilliseconds = 1400;
    const std::optional<QString>& activeCombo() const { return activeCombo_; }
    const QUuid& currentToken() const { return currentToken_; }
    // Shows `combo`, replacing any text showing, for 1.4 s from now.
    void trigger(const QString& combo);

signals:
    void activeComboChanged();

private:
    std::optional<QString> activeCombo_;
    QUuid currentToken_ = QUuid::createUuid();
};

class RippleOverlayView;
class KeyboardBadgeOverlayView;

// A press at `location` (global points, origin bottom left) in the overlay's view
// coordinates (origin at the top left of `bounds`, y downwards).
QPointF overlayViewPoint(Point location, const Rect& bounds);

class LiveClickRippleOverlay final : public CaptureOverlay {
public:
    LiveClickRippleOverlay();
    ~LiveClickRippleOverlay() override;
    // `bounds`: global points, origin at the bottom left of the primary display.
    void start(const Rect& bounds) override;
    void stop() override;

    RippleOverlayState& state() { return *state_; }
    RippleOverlayView* panel() const { return panel_.get(); }

private:
    std::unique_ptr<RippleOverlayState> state_;
    std::unique_ptr<RippleOverlayView> panel_;
    std::unique_ptr<platform::GlobalInputMonitor> eventMonitor_;
};

class LiveKeyboardBadgeOverlay final : public CaptureOverlay {
public:
    LiveKeyboardBadgeOverlay();
    ~LiveKeyboardBadgeOverlay() override;
    void start(const Rect& bounds) override;
    void stop() override;

    KeyboardBadgeOverlayState& state() { return *state_; }
    KeyboardBadgeOverlayView* panel() const { return panel_.get(); }

private:
    std::unique_ptr<KeyboardBadgeOverlayState> state_;
    std::unique_ptr<KeyboardBadgeOverlayView> panel_;
    std::unique_ptr<platform::GlobalInputMonitor> eventMonitor_;
};

// Fills in the two overlay factories of the capture engine's components.
void addLiveOverlays(CaptureComponents& components);

}  // namespace vistrel
