#include "core/capture/inputs/CursorTracker.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "core/platform/common/MonotonicClock.h"
#include "core/recording/RecordingFolder.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

// How often the polling thread hands new samples to the journal: a cut-off recording loses at
// most this much of its track (plus what the system had not written yet).
constexpr auto kJournalInterval = std::chrono::milliseconds(250);

}  // namespace

CursorType cursorTypeForName(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, CursorType>, 34> table = {{
        {"left_ptr", CursorType::arrow},
        {"default", CursorType::arrow},
        {"arrow", CursorType::arrow},
        {"top_left_arrow", CursorType::arrow},
        {"xterm", CursorType::iBeam},
        {"text", CursorType::iBeam},
        {"ibeam", CursorType::iBeam},
        {"vertical-text", CursorType::iBeam},
        {"hand1", CursorType::hand},
        {"hand2", CursorType::hand},
        {"pointer", CursorType::hand},
        {"pointing_hand", CursorType::hand},
        {"crosshair", CursorType::crosshair},
        {"cross", CursorType::crosshair},
        {"tcross", CursorType::crosshair},
        {"sb_h_double_arrow", CursorType::resizeHorizontal},
        {"h_double_arrow", CursorType::resizeHorizontal},
        {"col-resize", CursorType::resizeHorizontal},
        {"ew-resize", CursorType::resizeHorizontal},
        {"left_side", CursorType::resizeHorizontal},
        {"right_side", CursorType::resizeHorizontal},
        {"size_hor", CursorType::resizeHorizontal},
        {"sb_v_double_arrow", CursorType::resizeVertical},
        {"v_double_arrow", CursorType::resizeVertical},
        {"row-resize", CursorType::resizeVertical},
        {"ns-resize", CursorType::resizeVertical},
        {"top_side", CursorType::resizeVertical},
        {"bottom_side", CursorType::resizeVertical},
        {"size_ver", CursorType::resizeVertical},
        {"not-allowed", CursorType::notAllowed},
        {"crossed_circle", CursorType::notAllowed},
        {"forbidden", CursorType::notAllowed},
        {"no-drop", CursorType::notAllowed},
        {"context-menu", CursorType::contextMenu},
    }};
    for (const auto& [known, type] : table)
        if (name == known) return type;
    if (name.find("resize") != std::string_view::npos || name.find("corner") != std::string_view::npos ||
        name == "fleur" || name == "size_all" || name == "size_fdiag" || name == "size_bdiag")
        return CursorType::resizeDiagonal;
    return CursorType::arrow;
}

CursorTracker::CursorTracker(std::optional<int> primaryBottom) : primaryBottom_(primaryBottom) {}

CursorTracker::~CursorTracker() { stopTracking(); }

void CursorTracker::startTracking(std::optional<std::int64_t> startNanos) {
    if (isTracking_) return;
    if (!primaryBottom_) primaryBottom_ = platform::primaryDisplayBottom();
    if (startNanos) {
        startNanos_ = *startNanos;
        hasStartTime_ = true;
    }
    {
        std::lock_guard guard(lock_);
        frames_.reserve(kMaxFrames);
    }
    {
        std::lock_guard sampling(samplingLock_);
        heldButtons_ = 0;
    }
    isTracking_ = true;
    try {
        eventReader_ = platform::makePointerReader();
        platform::GlobalInputHandlers handlers;
        handlers.onMouseButton = [this](const platform::MouseButtonEvent& event) {
            // Buttons above 31 share the last bit: enough to know that one of them is down.
            const unsigned bit = 1u << std::min(event.button, 31);
            std::lock_guard sampling(samplingLock_);
            if (event.pressed) {
                heldButtons_ |= bit;
                takeSample(*eventReader_, {true, std::nullopt});
            } else {
                takeSample(*eventReader_, {(heldButtons_ &= ~bit) != 0, std::nullopt});
            }
        };
        handlers.onScroll = [this](const platform::ScrollEvent& event) {
            std::lock_guard sampling(samplingLock_);
            takeSample(*eventReader_, {false, Point{event.deltaX, event.deltaY}});
        };
        monitor_ = platform::makeGlobalInputMonitor(std::move(handlers));
    } catch (const std::exception& e) {
        // The polling still runs when it can; presses and scrolls are then not marked.
        log::debug(log::kSubsystem, "capture", std::string("⚠️ Cursor events not tracked: ") + e.what());
    }
    pollingThread_ = std::thread([this] { poll(); });
}

void CursorTracker::setJournal(std::shared_ptr<recording::TrackJournal> journal) {
    std::lock_guard guard(journalLock_);
    journal_ = std::move(journal);
    journaledFrames_ = 0;
}

void CursorTracker::setStartTime(std::int64_t startNanos) {
    std::lock_guard journalGuard(journalLock_);
    startNanos_ = startNanos;
    hasStartTime_ = true;
    {
        std::lock_guard guard(lock_);
        frames_.clear();
        journaledFrames_ = 0;
    }
    if (journal_) journal_->restartCursor();
}

void CursorTracker::journalNewFrames() {
    std::lock_guard journalGuard(journalLock_);
    if (!journal_) return;
    std::vector<CursorMetadata::CursorFrame> batch;
    {
        std::lock_guard guard(lock_);
        if (journaledFrames_ >= frames_.size()) return;
        batch.assign(frames_.begin() + static_cast<std::ptrdiff_t>(journaledFrames_), frames_.end());
        journaledFrames_ = frames_.size();
    }
    journal_->appendCursorFrames(batch);
}

void CursorTracker::stopTracking() {
    if (!isTracking_.exchange(false)) return;
    if (monitor_) monitor_->stop();
    if (pollingThread_.joinable()) pollingThread_.join();
    monitor_.reset();
    eventReader_.reset();
    journalNewFrames();  // the last samples too, in case writing cursor.json fails
}

void CursorTracker::poll() {
    pthread_setname_np(pthread_self(), "vistrel.cursor");  // "com.orvane.vistrel.cursor"
    std::unique_ptr<platform::PointerReader> reader;
    try {
        reader = platform::makePointerReader();
    } catch (const std::exception& e) {
        log::debug(log::kSubsystem, "capture", std::string("⚠️ Cursor not tracked: ") + e.what());
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kPollingInterval));
    auto next = Clock::now();
    auto nextJournal = next + kJournalInterval;
    while (isTracking_) {
        // A press lasts until its release: the samples taken while a button is down carry it.
        {
            std::lock_guard sampling(samplingLock_);
            takeSample(*reader, {heldButtons_ != 0, std::nullopt});
        }
        if (Clock::now() >= nextJournal) {
            journalNewFrames();
            nextJournal = Clock::now() + kJournalInterval;
        }
        next += period;
        const auto now = Clock::now();
        if (next < now) next = now;  // fell behind: no burst of catch-up samples
        std::this_thread::sleep_until(next);
    }
}

void CursorTracker::takeSample(platform::PointerReader& reader, const Event& event) {
    if (!isTracking_ || !hasStartTime_) return;
    if (platform::isSecureEventInputEnabled()) return;
    const platform::PointerSample pointer = reader.sample();
    CursorMetadata::CursorFrame frame;
    frame.timestamp = static_cast<double>(platform::monotonicNanos() - startNanos_.load()) / 1e9;
    frame.position = {static_cast<double>(pointer.x),
                      static_cast<double>(primaryBottom_.value_or(0) - pointer.y)};
    frame.type = cursorTypeForName(pointer.cursorName);
    frame.isClicking = event.isClicking;
    frame.scrollDelta = event.scrollDelta;
    std::lock_guard guard(lock_);
    if (frames_.size() < kMaxFrames) frames_.push_back(std::move(frame));
}

std::vector<CursorMetadata::CursorFrame> CursorTracker::frames() const {
    std::lock_guard guard(lock_);
    return frames_;
}

void CursorTracker::writeFile(const std::filesystem::path& recordingFolder) {
    CursorMetadata metadata;
    metadata.frames = frames();
    metadata.write(recording::RecordingFolder{recordingFolder}.cursorTrack());
}

}  // namespace vistrel
