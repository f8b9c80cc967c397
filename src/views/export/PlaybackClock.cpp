#include "views/export/PlaybackClock.h"

#include <algorithm>

namespace vistrel::views {

PlaybackClock::PlaybackClock(double from, Clock::time_point now)
    : anchor_(from), anchorAt_(now), last_(from) {}

double PlaybackClock::at(Clock::time_point now) {
    std::lock_guard guard(mutex_);
    return advance(now);
}

void PlaybackClock::picturesReady(Clock::time_point now) {
    std::lock_guard guard(mutex_);
    if (picturesReady_) return;
    picturesReady_ = true;
    if (!holding_) return;
    anchorAt_ = now;
    if (soundLost_) runFrom(anchor_, now);
}

double PlaybackClock::soundBegins(Clock::time_point now) {
    std::lock_guard guard(mutex_);
    const double time = advance(now);
    heard_ = -INFINITY;
    return holding_ ? time : time + kSoundLead;
}

bool PlaybackClock::heard(double time, Clock::time_point now) {
    std::lock_guard guard(mutex_);
    if (time < advance(now) - kOutOfStep) return false;
    // Only a sound that moved sets the clock: one that stands still is left behind by the wall
    // clock rather than holding the pictures.
    if (time > heard_) {
        heard_ = time;
        runFrom(time, now);
    }
    return true;
}

void PlaybackClock::soundLost(Clock::time_point now) {
    std::lock_guard guard(mutex_);
    if (!picturesReady_)
        soundLost_ = true;  // it runs once they are
    else if (holding_)
        runFrom(advance(now), now);
}

double PlaybackClock::advance(Clock::time_point now) {
    if (holding_ && picturesReady_ && now - anchorAt_ >= kSoundHold)
        runFrom(anchor_, anchorAt_ + kSoundHold);  // the sound is late: the pictures go on without it
    const double time = holding_ ? anchor_ : anchor_ + std::chrono::duration<double>(now - anchorAt_).count();
    last_ = std::max(last_, time);
    return last_;
}

void PlaybackClock::runFrom(double time, Clock::time_point since) {
    holding_ = false;
    anchor_ = time;
    anchorAt_ = since;
}

}  // namespace vistrel::views
