#pragma once

#include <chrono>
#include <cmath>
#include <mutex>

namespace vistrel::views {

// The time of a movie while the preview plays it, read by the picture thread and moved by the
// sound thread. It follows the sound: each report of the movie time being heard sets it there,
// and between reports it runs on by the wall clock. So when the sound stops moving (a sound
// server that does not answer, a stream that broke, no sound at all) the pictures carry on by
// the wall clock at once, from where the sound was. At the start it stands still until the
// pictures are ready (the first one shown, the next ones to follow: after a seek the pictures
// from the key frame before it are decoded first), however long that takes, and then until the
// sound is heard, for at most kSoundHold; the sound waits for the pictures before it begins, so
// the two begin together. A sound that begins later (it comes back) begins where the pictures
// will be when it is heard, and they do not stop for it. A sound heard more than kOutOfStep
// behind the clock (it began late, or stood still while the clock ran on) is not followed: it has
// to catch up. The clock never runs back. Every call takes the time it is made at (steady clock).
class PlaybackClock {
public:
    using Clock = std::chrono::steady_clock;

    // How long the clock stands still at the start for the sound to begin, at most.
    static constexpr std::chrono::milliseconds kSoundHold{250};
    // How far behind the clock a sound may be heard and still be followed (the pictures then
    // wait for it), in seconds.
    static constexpr double kOutOfStep = 0.15;
    // How far ahead of a running clock a sound begins: about what a stream holds before it is
    // heard.
    static constexpr double kSoundLead = 0.1;

    // Stands at `from` (seconds of the movie) until the pictures are ready, then until a sound is
    // heard, or kSoundHold has passed.
    PlaybackClock(double from, Clock::time_point now);

    // The pictures are ready: the hold for the sound begins (without sound, the clock runs).
    void picturesReady(Clock::time_point now);

    // The time of the movie at `now`.
    double at(Clock::time_point now);

    // A sound is about to begin: returns the movie time it begins at. While the clock stands for
    // it at the start, where it stands; once the clock runs, kSoundLead ahead of it.
    double soundBegins(Clock::time_point now);

    // The sound is heard at movie time `time` at `now`. False when that is more than kOutOfStep
    // behind the clock: the clock runs on without it until it caught up.
    bool heard(double time, Clock::time_point now);

    // No sound (any more): a clock that stands for the sound runs on from here.
    void soundLost(Clock::time_point now);

private:
    // The time at `now`, ending a hold that lasted kSoundHold (the lock held).
    double advance(Clock::time_point now);
    // Runs on from `time` by the wall clock from `since` (the lock held).
    void runFrom(double time, Clock::time_point since);

    std::mutex mutex_;
    bool picturesReady_ = false;
    bool soundLost_ = false;  // before the pictures were ready
    bool holding_ = true;
    double anchor_;               // the time it stands at, or stood at `anchorAt_`
    Clock::time_point anchorAt_;  // holding: when the pictures were ready
    double heard_ = -INFINITY;    // the latest time the sound was heard at, since it began
    double last_;                 // the latest time told
};

}  // namespace vistrel::views
