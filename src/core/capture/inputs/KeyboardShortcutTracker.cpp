#include "core/capture/inputs/KeyboardShortcutTracker.h"

#include <QString>

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/platform/common/MonotonicClock.h"
#include "core/recording/RecordingFolder.h"
#include "core/support/AtomicFile.h"
#include "core/support/Json.h"
#include "core/support/Log.h"

namespace vistrel {

KeyboardShortcutTracker::KeyboardShortcutTracker(bool monitor) : monitorInput_(monitor) {}

KeyboardShortcutTracker::~KeyboardShortcutTracker() {
    if (monitor_) monitor_->stop();
}

std::optional<std::string> KeyboardShortcutTracker::shortcutCombo(const platform::KeyDownEvent& event) {
    if (!event.control && !event.option && !event.command) return std::nullopt;
    if (event.characters.empty()) return std::nullopt;
    std::string combo;
    if (event.control) combo += "\u2303";
    if (event.option) combo += "\u2325";
    if (event.shift) combo += "\u21E7";
    if (event.command) combo += "\u2318";
    combo += QString::fromStdString(event.characters).toUpper().toStdString();
    return combo;
}

void KeyboardShortcutTracker::startTracking(std::optional<std::int64_t> startNanos) {
    if (isTracking_ || !platform::isAccessibilityTrusted()) return;
    if (startNanos) {
        startNanos_ = *startNanos;
        hasStartTime_ = true;
    }
    isTracking_ = true;
    if (monitorInput_) {
        platform::GlobalInputHandlers handlers;
        handlers.onKeyDown = [this](const platform::KeyDownEvent& event) { keyDown(event); };
        try {
            monitor_ = platform::makeGlobalInputMonitor(std::move(handlers));
        } catch (const std::exception& e) {
            // Without the keyboard the recording goes on with no shortcuts.
            log::debug(log::kSubsystem, "capture",
                       std::string("⚠️ Keyboard shortcuts not tracked: ") + e.what());
            isTracking_ = false;
        }
    }
}

void KeyboardShortcutTracker::setStartTime(std::int64_t startNanos) {
    startNanos_ = startNanos;
    hasStartTime_ = true;
    std::lock_guard guard(lock_);
    events_.clear();
}

void KeyboardShortcutTracker::stopTracking() {
    if (!isTracking_) return;
    isTracking_ = false;
    if (monitor_) monitor_->stop();
    monitor_.reset();
}

void KeyboardShortcutTracker::keyDown(const platform::KeyDownEvent& event) {
    if (!isTracking_ || !hasStartTime_) return;
    if (platform::isSecureEventInputEnabled()) return;
    auto combo = shortcutCombo(event);
    if (!combo) return;
    const double timestamp = static_cast<double>(platform::monotonicNanos() - startNanos_.load()) / 1e9;
    std::lock_guard guard(lock_);
    events_.push_back({timestamp, std::move(*combo)});
}

std::vector<KeyboardShortcutEvent> KeyboardShortcutTracker::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

void KeyboardShortcutTracker::writeFile(const std::filesystem::path& recordingFolder) {
    KeyboardEventMetadata metadata{events()};
    if (metadata.events.empty()) return;
    metadata.write(recordingFolder / recording::kKeyboardEventsFileName);
}

}  // namespace vistrel
