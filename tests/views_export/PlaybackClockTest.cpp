// The preview's clock driven by a script of moments: it stands until the pictures are ready, follows
// the sound while the sound moves, runs on by the wall clock the moment the sound stands still or
// is late, and does not follow a sound far behind it until that caught up; it never runs back.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "views/export/PlaybackClock.h"

namespace vistrel::views {
namespace {

struct Step {
    enum Kind { read, begins, heard, lost, pictures } kind;
    int at;                // milliseconds after the clock was made
    double time = 0;       // read, begins: the time told; heard: the time right after
    double heardAt = 0;    // heard: the movie time heard
    bool followed = true;  // heard: whether the clock follows the sound
};

// The pictures are ready when the clock is made, unless a `pictures` step says when.
struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(PlaybackClock, FollowsTheSoundWhileItMovesAndRunsOnWithoutWaitingForIt) {
    using S = Step;
    // Every clock starts at 5 s of the movie.
    const Case cases[] = {
        {"the sound's time, and the wall clock's between two reports",
         {{S::begins, 0, 5.0},
          {S::heard, 100, 5.05, 5.05},
          {S::read, 110, 5.06},
          {S::heard, 200, 5.15, 5.12},  // a sound slower than the wall clock: the pictures wait
          {S::read, 250, 5.17}}},
        {"a sound that stops moving leaves the clock running from where it was heard",
         {{S::begins, 0, 5.0},
          {S::heard, 100, 5.05, 5.05},
          {S::heard, 120, 5.07, 5.07},
          {S::heard, 200, 5.15, 5.07},
          {S::read, 2000, 6.95},
          {S::heard, 2000, 6.95, 5.07, false}}},
        {"at the start it stands for the sound kSoundHold at most, then runs on from there",
         {{S::read, 0, 5.0}, {S::begins, 100, 5.0}, {S::read, 249, 5.0}, {S::read, 500, 5.25}}},
        {"a sound heard a little behind the clock: the pictures wait for it",
         {{S::begins, 0, 5.0},
          {S::read, 400, 5.15},
          {S::heard, 450, 5.2, 5.1},
          {S::read, 520, 5.2},
          {S::read, 600, 5.25}}},
        {"a sound far behind is followed once it caught up",
         {{S::begins, 0, 5.0},
          {S::read, 1000, 5.75},
          {S::heard, 1000, 5.75, 5.05, false},
          {S::heard, 1100, 5.85, 5.15, false},
          {S::heard, 1150, 5.91, 5.91},
          {S::read, 1200, 5.96}}},
        {"a sound that begins again while the clock runs: it begins ahead, the clock goes on",
         {{S::lost, 0},
          {S::read, 1000, 6.0},
          {S::begins, 1000, 6.1},
          {S::read, 1050, 6.05},
          {S::heard, 1100, 6.1, 6.1},
          {S::read, 1200, 6.2}}},
        {"without sound the clock runs on from the moment that is known",
         {{S::read, 100, 5.0}, {S::lost, 100}, {S::read, 300, 5.2}}},
        {"it stands while the pictures take their time, then for the sound kSoundHold at most",
         {{S::read, 0, 5.0},
          {S::read, 900, 5.0},
          {S::pictures, 1000},
          {S::begins, 1000, 5.0},
          {S::read, 1249, 5.0},
          {S::read, 1500, 5.25}}},
        {"the sound heard once the pictures are ready sets it going",
         {{S::read, 600, 5.0},
          {S::pictures, 700},
          {S::begins, 700, 5.0},
          {S::heard, 750, 5.02, 5.02},
          {S::read, 850, 5.12}}},
        {"without sound it stands until the pictures are ready, then runs at once",
         {{S::lost, 100}, {S::read, 500, 5.0}, {S::pictures, 600}, {S::read, 800, 5.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = PlaybackClock::Clock::now();
        PlaybackClock clock(5.0, start);
        if (std::none_of(c.steps.begin(), c.steps.end(),
                         [](const Step& s) { return s.kind == Step::pictures; }))
            clock.picturesReady(start);
        for (const Step& step : c.steps) {
            SCOPED_TRACE("at " + std::to_string(step.at) + " ms");
            const auto now = start + std::chrono::milliseconds(step.at);
            switch (step.kind) {
                case Step::read:
                    EXPECT_NEAR(clock.at(now), step.time, 1e-9);
                    break;
                case Step::begins:
                    EXPECT_NEAR(clock.soundBegins(now), step.time, 1e-9);
                    break;
                case Step::heard:
                    EXPECT_EQ(clock.heard(step.heardAt, now), step.followed);
                    EXPECT_NEAR(clock.at(now), step.time, 1e-9);
                    break;
                case Step::lost:
                    clock.soundLost(now);
                    break;
                case Step::pictures:
                    clock.picturesReady(now);
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace vistrel::views
