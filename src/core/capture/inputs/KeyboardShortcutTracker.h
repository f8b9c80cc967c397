#pragma once

// Records the key combinations pressed with Control, Option (Alt) or Command (Super) during a
// recording, each with its time, for `keyboard_events.json`. Plain typing is never recorded.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/CaptureComponents.h"
#include "core/platform/x11input/GlobalInput.h"
#include "core/recording/KeyboardEvents.h"

namespace vistrel {

class KeyboardShortcutTracker final : public InputTracker {
public:
    // `monitor` false: no input is watched (for tests that feed keyDown() themselves).
    explicit KeyboardShortcutTracker(bool monitor = true);
    ~KeyboardShortcutTracker() override;

    // Does nothing when tracking already, or when the process may not read the keyboard.
    void startTracking(std::optional<std::int64_t> startNanos) override;
    void setStartTime(std::int64_t startNanos) override;
    void stopTracking() override;
    // Each shortcut goes to the journal as it is recorded (on the input monitor's thread).
    void setJournal(std::shared_ptr<recording::TrackJournal> journal) override;
    // Writes `keyboard_events.json` only when at least one shortcut was recorded.
    void writeFile(const std::filesystem::path& recordingFolder) override;

    // The key-down step (called by the monitor's thread).
    void keyDown(const platform::KeyDownEvent& event);

    bool isTracking() const { return isTracking_; }
    std::vector<KeyboardShortcutEvent> events() const;

    // The combination text as the desktop writes it ("Ctrl+C", "Shift+Ctrl+Z", "Alt+Super+K"),
    // or nothing when neither Control, Option (Alt) nor Command (Super) is held or the key has
    // no characters. Shift alone does not count.
    static std::optional<std::string> shortcutCombo(const platform::KeyDownEvent& event);

private:
    std::atomic<bool> isTracking_{false};
    std::atomic<std::int64_t> startNanos_{0};
    std::atomic<bool> hasStartTime_{false};
    bool monitorInput_ = true;
    std::unique_ptr<platform::GlobalInputMonitor> monitor_;
    mutable std::mutex lock_;  // guards events_ and journal_
    std::vector<KeyboardShortcutEvent> events_;
    std::shared_ptr<recording::TrackJournal> journal_;
};

}  // namespace vistrel
