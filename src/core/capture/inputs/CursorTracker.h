#pragma once

// Samples the mouse pointer during a recording: 120 times a second on its own thread
// ("com.orvane.vistrel.cursor"), plus one sample at every button press, release and scroll of
// any application. Each sample holds the position in global points (origin at the bottom left
// of the primary display, y upwards), the shape of the cursor the X server shows (whichever
// window set it, not only our own) and the press or scroll. A press is marked (`isClicking`)
// from its sample until the release's sample, on every sample taken while a button is down, so
// the track holds a press for as long as it lasted. Written as `cursor.json`.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/capture/CaptureComponents.h"
#include "core/editor/CursorMetadata.h"
#include "core/platform/x11input/GlobalInput.h"
#include "core/recording/TrackJournal.h"

namespace vistrel {

// The shape of an X cursor name (the names cursor themes and the core cursor font use):
// left_ptr/default → arrow, xterm/text → iBeam, hand1/hand2/pointer → hand, …; a name with
// "resize" in it that is no known resize name → resizeDiagonal; anything else → arrow.
CursorType cursorTypeForName(std::string_view name);

class CursorTracker final : public InputTracker {
public:
    static constexpr double kPollingInterval = 1.0 / 120.0;
    static constexpr std::size_t kMaxFrames = 1'000'000;

    // `primaryBottom`: the root-window y (pixels, downwards) of the primary display's bottom
    // edge, where global points have y = 0. Nothing: read from the X server when tracking starts.
    explicit CursorTracker(std::optional<int> primaryBottom = std::nullopt);
    ~CursorTracker() override;

    void startTracking(std::optional<std::int64_t> startNanos) override;
    void setStartTime(std::int64_t startNanos) override;
    void stopTracking() override;
    void setJournal(std::shared_ptr<recording::TrackJournal> journal) override;
    // Writes `cursor.json` (also with no samples).
    void writeFile(const std::filesystem::path& recordingFolder) override;

    bool isTracking() const { return isTracking_; }
    std::vector<CursorMetadata::CursorFrame> frames() const;

private:
    struct Event {
        bool isClicking = false;
        std::optional<Point> scrollDelta;
    };
    void poll();
    // The samples taken since the last call go to the journal (polling thread; the stop).
    void journalNewFrames();
    // Called with `samplingLock_` held.
    void takeSample(platform::PointerReader& reader, const Event& event);

    std::optional<int> primaryBottom_;
    std::atomic<bool> isTracking_{false};
    std::atomic<bool> hasStartTime_{false};
    std::atomic<std::int64_t> startNanos_{0};
    // One sample at a time, from reading the buttons held to storing it: a polled sample read
    // before a press or release and stored after its own sample would otherwise split the press
    // in two or mark a second press after the release.
    std::mutex samplingLock_;
    unsigned heldButtons_ = 0;  // bit n: button n is down (monitor's events), under `samplingLock_`
    std::unique_ptr<platform::GlobalInputMonitor> monitor_;
    std::unique_ptr<platform::PointerReader> eventReader_;  // used by the monitor's thread only
    std::thread pollingThread_;
    mutable std::mutex lock_;
    std::vector<CursorMetadata::CursorFrame> frames_;
    // The journal and how many of `frames_` it holds; `journalLock_` keeps a restart and a
    // batch of samples in order (taken before `lock_`).
    std::mutex journalLock_;
    std::shared_ptr<recording::TrackJournal> journal_;
    std::size_t journaledFrames_ = 0;
};

}  // namespace vistrel
