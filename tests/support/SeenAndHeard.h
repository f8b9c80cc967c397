#pragma once

// What a user sees and hears of a movie playing on a test's own X and sound servers: the colour of
// one point of the screen, read again and again, and what a sink plays, recorded from its monitor
// with the sound's own timing (the capture's clock: each sample stamped with when the sink plays
// it). Both on the monotonic clock, so that a picture can be set against the sound heard with it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScreenWatch.h"

namespace vistrel::platform {
class AudioRecording;
}

namespace vistrel::test {

class SeenAndHeard {
public:
    // The point's colour changed from one read to the next: after `notBefore` (when the last read
    // that showed the old colour was asked for) and by `by` (when the first that showed the new one
    // came back), monotonic nanoseconds.
    struct ColourChange {
        std::int64_t notBefore = 0;
        std::int64_t by = 0;
        std::uint32_t rgb = 0;  // 0xRRGGBB
    };

    // Watches the point (root coordinates) of `display` and the monitor of `sink` on the sound
    // server this process's PULSE_SERVER names. `error()` says what could not be watched.
    SeenAndHeard(const std::string& display, int x, int y, const std::string& sink);
    ~SeenAndHeard();
    SeenAndHeard(const SeenAndHeard&) = delete;
    SeenAndHeard& operator=(const SeenAndHeard&) = delete;

    const std::string& error() const { return error_; }

    // The colour changes so far, and the colour the point shows now (0xRRGGBB; none before the
    // first read came back).
    std::vector<ColourChange> changes() const;
    std::optional<std::uint32_t> colour() const;
    // The moments a sound began after at least 40 ms of silence (monotonic nanoseconds: when the
    // sink played its first sample above a tenth of full scale).
    std::vector<std::int64_t> onsets() const;
    // Sound has been heard up to this moment (monotonic nanoseconds; 0 before any).
    std::int64_t heardThrough() const;

private:
    std::string error_;
    mutable std::mutex mutex_;
    std::vector<std::int64_t> onsets_;
    std::int64_t heardThrough_ = 0;
    std::int64_t firstHeard_ = 0;  // the first sample's moment
    std::int64_t lastLoud_ = 0;    // the last sound's
    std::unique_ptr<ScreenWatch> screen_;
    std::unique_ptr<platform::AudioRecording> monitor_;
};

// The colour of a picture of the test movies (TestMedia's colorOfFrame) as 0xRRGGBB.
std::uint32_t rgbOf(int r, int g, int b);
// Whether two colours are alike, within what scaling and a video codec leave of a solid colour.
bool alike(std::uint32_t a, std::uint32_t b);

}  // namespace vistrel::test
