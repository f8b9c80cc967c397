#include "views/overlays/LiveOverlays.h"

#include <QMetaObject>
#include <QTimer>

#include "core/capture/inputs/KeyboardShortcutTracker.h"
#include "core/platform/x11input/GlobalInput.h"
#include "core/support/Log.h"
#include "views/components/KeepOffTaskbar.h"
#include "views/overlays/OverlayViews.h"

namespace vistrel {
namespace {

void debugLog(const std::string& message) { log::debug(log::kSubsystem, "capture", message); }

// `bounds` (global points, bottom-left origin) as a root-window rectangle.
QRect rootRect(const Rect& bounds, int bottom) {
    return QRect(static_cast<int>(bounds.origin.x),
                 static_cast<int>(bottom - (bounds.origin.y + bounds.size.height)),
                 static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
}

}  // namespace

void RippleOverlayState::trigger(QPointF position) {
    const QUuid id = QUuid::createUuid();
    active_ = Ripple{id, position};
    emit activeChanged();
    QTimer::singleShot(kLifetimeMilliseconds, this, [this, id] {
        if (active_ && active_->id == id) {
            active_.reset();
            emit activeChanged();
        }
    });
}

void KeyboardBadgeOverlayState::trigger(const QString& combo) {
    const QUuid token = QUuid::createUuid();
    currentToken_ = token;
    activeCombo_ = combo;
    emit activeComboChanged();
    QTimer::singleShot(kLifetimeMilliseconds, this, [this, token] {
        if (currentToken_ == token && activeCombo_) {
            activeCombo_.reset();
            emit activeComboChanged();
        }
    });
}

QPointF overlayViewPoint(Point location, const Rect& bounds) {
    return QPointF(location.x - bounds.origin.x, bounds.size.height - (location.y - bounds.origin.y));
}

// MARK: - Click ripples

LiveClickRippleOverlay::LiveClickRippleOverlay() : state_(std::make_unique<RippleOverlayState>()) {}

LiveClickRippleOverlay::~LiveClickRippleOverlay() { stop(); }

void LiveClickRippleOverlay::start(const Rect& bounds) {
    stop();
    const int bottom = platform::primaryDisplayBottom();
    const QRect frame = rootRect(bounds, bottom);
    panel_ = std::make_unique<RippleOverlayView>(*state_, frame.size());
    panel_->move(frame.topLeft());
    panel_->winId();  // the window exists from now on; it is mapped while a ring shows
    views::keepOffTaskbar(panel_.get());

    platform::GlobalInputHandlers handlers;
    std::shared_ptr<platform::PointerReader> pointer;
    try {
        pointer = platform::makePointerReader();
    } catch (const std::exception& e) {
        debugLog(std::string("⚠️ Click ripples not shown: ") + e.what());
        return;
    }
    RippleOverlayState* state = state_.get();
    handlers.onMouseButton = [state, pointer, bounds, bottom](const platform::MouseButtonEvent& event) {
        if (!event.pressed || platform::isSecureEventInputEnabled()) return;
        const platform::PointerSample sample = pointer->sample();  // the monitor's thread only
        const Point location{static_cast<double>(sample.x), static_cast<double>(bottom - sample.y)};
        const QPointF position = overlayViewPoint(location, bounds);
        QMetaObject::invokeMethod(state, [state, position] { state->trigger(position); }, Qt::QueuedConnection);
    };
    try {
        eventMonitor_ = platform::makeGlobalInputMonitor(std::move(handlers));
    } catch (const std::exception& e) {
        debugLog(std::string("⚠️ Click ripples not shown: ") + e.what());
    }
}

void LiveClickRippleOverlay::stop() {
    if (eventMonitor_) eventMonitor_->stop();  // no event is handled after this
    eventMonitor_.reset();
    if (panel_) panel_->hide();
    panel_.reset();
}

// MARK: - Shortcut badges

LiveKeyboardBadgeOverlay::LiveKeyboardBadgeOverlay() : state_(std::make_unique<KeyboardBadgeOverlayState>()) {}

LiveKeyboardBadgeOverlay::~LiveKeyboardBadgeOverlay() { stop(); }

void LiveKeyboardBadgeOverlay::start(const Rect& bounds) {
    stop();
    const QRect frame = rootRect(bounds, platform::primaryDisplayBottom());
    panel_ = std::make_unique<KeyboardBadgeOverlayView>(*state_, frame.size());
    panel_->move(frame.topLeft());
    panel_->winId();
    views::keepOffTaskbar(panel_.get());

    KeyboardBadgeOverlayState* state = state_.get();
    platform::GlobalInputHandlers handlers;
    handlers.onKeyDown = [state](const platform::KeyDownEvent& event) {
        if (platform::isSecureEventInputEnabled()) return;
        auto combo = KeyboardShortcutTracker::shortcutCombo(event);
        if (!combo) return;
        const QString text = QString::fromStdString(*combo);
        QMetaObject::invokeMethod(state, [state, text] { state->trigger(text); }, Qt::QueuedConnection);
    };
    try {
        eventMonitor_ = platform::makeGlobalInputMonitor(std::move(handlers));
    } catch (const std::exception& e) {
        debugLog(std::string("⚠️ Shortcut badges not shown: ") + e.what());
    }
}

void LiveKeyboardBadgeOverlay::stop() {
    if (eventMonitor_) eventMonitor_->stop();
    eventMonitor_.reset();
    if (panel_) panel_->hide();
    panel_.reset();
}

void addLiveOverlays(CaptureComponents& components) {
    components.makeClickRippleOverlay = [] { return std::make_unique<LiveClickRippleOverlay>(); };
    components.makeKeyboardBadgeOverlay = [] { return std::make_unique<LiveKeyboardBadgeOverlay>(); };
}

}  // namespace vistrel
