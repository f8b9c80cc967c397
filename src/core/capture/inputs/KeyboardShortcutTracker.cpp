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

namespace {

// The key's part of the text: its characters upper-cased, or the desktop's name of a key whose
// characters cannot be seen (a space, Return, Tab, Escape, Backspace, Delete).
std::string keyText(const std::string& characters) {
    if (characters.size() == 1) {
        switch (characters[0]) {
            case ' ':
                return "Space";
            case '\r':
                return "Return";
            case '\t':
                return "Tab";
            case '\x1b':
                return "Escape";
            case '\b':
                return "Backspace";
            case '\x7f':
                return "Delete";
            default:
                break;
        }
    }
    return QString::fromStdString(characters).toUpper().toStdString();
}

}  // namespace

std::optional<std::string> KeyboardShortcutTracker::shortcutCombo(const platform::KeyDownEvent& event) {
    if (!event.control && !event.option && !event.command) return std::nullopt;
    if (event.characters.empty()) return std::nullopt;
    // Written as the desktop writes a shortcut: the modifiers held, in its fixed order, then the
    // key, joined by "+".
    std::string combo;
    if (event.shift) combo += "Shift+";
    if (event.control) combo += "Ctrl+";
    if (event.option) combo += "Alt+";
    if (event.command) combo += "Super+";
    combo += keyText(event.characters);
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

void KeyboardShortcutTracker::setJournal(std::shared_ptr<recording::TrackJournal> journal) {
    std::lock_guard guard(lock_);
    journal_ = std::move(journal);
}

void KeyboardShortcutTracker::setStartTime(std::int64_t startNanos) {
    startNanos_ = startNanos;
    hasStartTime_ = true;
    std::lock_guard guard(lock_);
    events_.clear();
    if (journal_) journal_->restartKeyboard();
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
    // Shortcuts are rare: each is written at once.
    if (journal_) journal_->appendShortcut(events_.back());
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
