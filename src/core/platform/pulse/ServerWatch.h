#pragma once

// Internal to the PulseAudio layer: whether the sound server answered the last time it was asked
// (see kSoundServerAnswerLimit in AudioRecording.h). One per process, any thread.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vistrel::platform::pulse_internal {

class ServerWatch {
public:
    static ServerWatch& shared() {
        static ServerWatch watch;
        return watch;
    }

    // How long after a call the server left unanswered further calls give up at once.
    static constexpr std::chrono::seconds kQuietAfterUnanswered{4};

    // Whether a call may ask the server now: not within kQuietAfterUnanswered of a call it left
    // unanswered. A call that tries anyway (`probe`: the standby's own attempts) always may.
    bool mayAsk(bool probe) const {
        if (probe) return true;
        const std::int64_t since = unansweredAt_.load();
        return since == 0 || now() - since >= std::chrono::nanoseconds(kQuietAfterUnanswered).count();
    }
    void answered() { unansweredAt_.store(0); }
    void unanswered() { unansweredAt_.store(now()); }

private:
    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    }
    std::atomic<std::int64_t> unansweredAt_{0};
};

}  // namespace vistrel::platform::pulse_internal
