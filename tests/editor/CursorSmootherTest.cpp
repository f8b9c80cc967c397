#include "core/editor/CursorSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "CursorTestFrames.h"

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;

using test::cursorFrame;

CursorSmoother smootherFor(CursorSmoothingLevel level) {
    return CursorSmoother{smootherConfiguration(level)};
}

// Displacement at time t of the free oscillator x'' + (c/m) x' + (k/m) x = 0 released at x0
// with no velocity: the textbook solution, written independently of the smoother's stepping.
double freeOscillator(double k, double c, double m, double x0, double t) {
    const double omega = std::sqrt(k / m);
    const double zeta = c / (2 * std::sqrt(k * m));
    if (std::fabs(zeta - 1) < 1e-4) return x0 * (1 + omega * t) * std::exp(-omega * t);
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        return x0 * std::exp(-zeta * omega * t) *
               (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
    }
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root, r2 = -zeta * omega - root;
    const double c1 = -r2 * x0 / (r1 - r2);
    return c1 * std::exp(r1 * t) + (x0 - c1) * std::exp(r2 * t);
}

// A pointer at (0, 0) that jumps to (100, −40) just after the start and stays there for 2 s.
std::vector<Frame> stepTrack(double start = 0) {
    return {cursorFrame(start, 0, 0), cursorFrame(start + 0.0005, 100, -40),
            cursorFrame(start + 2, 100, -40)};
}

TEST(CursorSmootherTest, EveryLevelsConstants) {
    struct Case {
        CursorSmoothingLevel level;
        double stiffness, damping, deadZone, smoothingFactor;
    };
    const Case cases[] = {
        {CursorSmoothingLevel::none, 180, 20, 0, 1.0},
        {CursorSmoothingLevel::light, 250, 25, 1.0, 0.25},
        {CursorSmoothingLevel::smooth, 180, 20, 1.5, 0.15},
        {CursorSmoothingLevel::verySmooth, 120, 15, 2.5, 0.08},
        {CursorSmoothingLevel::cinematic, 120, 15, 2.5, 0.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.level));
        const CursorSmoother::Configuration configuration = smootherConfiguration(c.level);
        EXPECT_EQ(configuration.stiffness, c.stiffness);
        EXPECT_EQ(configuration.damping, c.damping);
        EXPECT_EQ(configuration.mass, 1);
        EXPECT_EQ(configuration.deadZone, c.deadZone);
        EXPECT_EQ(configuration.smoothingFactor, c.smoothingFactor);
        EXPECT_TRUE(configuration.useAnalyticSpring);
        EXPECT_EQ(configuration.referenceSpeed, 500);
        EXPECT_FALSE(configuration.enableSway);
        EXPECT_EQ(configuration.swayFactor, 0.00015);
        EXPECT_EQ(configuration.maxSwayAngle, 0.14);
        EXPECT_EQ(configuration.swaySmoothing, 0.12);
    }
}

// After the jump the target holds still, so the exact stepping must reproduce the free
// oscillator sample for sample, in each of the three damping regimes.
TEST(CursorSmootherTest, SpringFollowsTheExactSolutionInEveryDampingRegime) {
    struct Case {
        const char* name;
        CursorSmoother::Configuration configuration;
    };
    std::vector<Case> cases;
    for (CursorSmoothingLevel level : allCursorSmoothingLevels) {
        cases.push_back({rawValue(level).data(), smootherConfiguration(level)});
    }
    CursorSmoother::Configuration critical = smootherConfiguration(CursorSmoothingLevel::smooth);
    critical.stiffness = 100, critical.damping = 20;  // ζ = 1
    cases.push_back({"critical", critical});
    CursorSmoother::Configuration heavy = critical;
    heavy.damping = 50, heavy.mass = 1;  // ζ = 2.5
    cases.push_back({"overdamped", heavy});
    CursorSmoother::Configuration heavyMass = critical;
    heavyMass.stiffness = 400, heavyMass.damping = 30, heavyMass.mass = 4;  // ζ = 0.375, ω = 10
    cases.push_back({"mass 4", heavyMass});

    const double rate = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CursorSmoother smoother{c.configuration};
        const std::vector<Frame> output = smoother.smoothWithAnalyticSpring(stepTrack(), rate);
        ASSERT_GE(output.size(), 120u);
        EXPECT_EQ(output[0].position, (Point{0, 0}));  // the target at time 0 is the start
        for (size_t j : {size_t{1}, size_t{2}, size_t{5}, size_t{17}, size_t{60}, size_t{119}}) {
            const double t = static_cast<double>(j) / rate;
            const auto& cfg = c.configuration;
            EXPECT_NEAR(output[j].position.x,
                        100 + freeOscillator(cfg.stiffness, cfg.damping, cfg.mass, -100, t), 1e-9)
                << "sample " << j;
            EXPECT_NEAR(output[j].position.y,
                        -40 + freeOscillator(cfg.stiffness, cfg.damping, cfg.mass, 40, t), 1e-9)
                << "sample " << j;
        }
    }
}

TEST(CursorSmootherTest, VerySmoothSpringOvershootsAStepAndSettlesWithOutputFromTimeZero) {
    const std::vector<Frame> output =
        smootherFor(CursorSmoothingLevel::verySmooth).smoothWithAnalyticSpring(stepTrack(7.5), 60);
    ASSERT_EQ(output.size(), 121u);  // 2 s at 60 frames per second, both ends included
    EXPECT_EQ(output.front().timestamp, 0);
    double peak = 0;
    for (size_t i = 0; i < output.size(); ++i) {
        peak = std::max(peak, output[i].position.x);
        if (i > 0) {
            EXPECT_NEAR(output[i].timestamp - output[i - 1].timestamp, 1.0 / 60, 1e-12);
        }
        EXPECT_EQ(output[i].swayAngle, 0.0);  // present and 0 with sway off
    }
    EXPECT_GT(peak, 100.5);
    EXPECT_NEAR(output.back().position.x, 100, 0.5);
}

TEST(CursorSmootherTest, OverdampedSpringStopsAtItsTargetInsteadOfPassingIt) {
    CursorSmoother::Configuration configuration = smootherConfiguration(CursorSmoothingLevel::light);
    configuration.stiffness = 100, configuration.damping = 40;  // ζ = 2
    // The target runs right at 1000 points/s, then jumps back to just ahead of the lagging
    // follower, which arrives there with speed to spare: a free overdamped follower would pass
    // 230 by about 0.4 points; ours stops on it and stays.
    std::vector<Frame> track;
    for (int i = 0; i <= 60; ++i) track.push_back(cursorFrame(i / 120.0, 1000 * (i / 120.0), 0));
    track.push_back(cursorFrame(0.5001, 230, 0));
    track.push_back(cursorFrame(1.5, 230, 0));
    const std::vector<Frame> output = CursorSmoother{configuration}.smoothWithAnalyticSpring(track, 60);
    for (const Frame& f : output) {
        if (f.timestamp > 0.51) {
            EXPECT_LE(f.position.x, 230) << f.timestamp;
        }
    }
    EXPECT_EQ(output.back().position.x, 230);
}

TEST(CursorSmootherTest, TracksThatCannotBeResampledComeBackUnchanged) {
    const CursorSmoother smoother = smootherFor(CursorSmoothingLevel::smooth);
    const std::vector<std::vector<Frame>> tracks = {
        {},
        {cursorFrame(4, 1, 2)},
        {cursorFrame(4, 1, 2), cursorFrame(4, 50, 60), cursorFrame(4, 7, 8)},  // no time passes
        {cursorFrame(4, 1, 2), cursorFrame(3, 50, 60)},                        // runs backwards
    };
    for (const auto& track : tracks) {
        const auto output = smoother.smoothWithAnalyticSpring(track, 60);
        ASSERT_EQ(output.size(), track.size());
        for (size_t i = 0; i < track.size(); ++i) {
            EXPECT_EQ(output[i].timestamp, track[i].timestamp);
            EXPECT_EQ(output[i].position, track[i].position);
            EXPECT_FALSE(output[i].swayAngle.has_value());
        }
    }
    // An output rate that is not positive would never finish; the track comes back as it was.
    for (double rate :
         {0.0, -30.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(smoother.smoothWithAnalyticSpring(stepTrack(), rate).size(), 3u) << rate;
    }
    CursorMetadata single;
    single.frames = {cursorFrame(2, 3, 4)};
    EXPECT_EQ(smoother.smooth(single, 60).frames[0].timestamp, 2);
    EXPECT_TRUE(smoother.smooth(CursorMetadata{}, 60).frames.empty());
}

TEST(CursorSmootherTest, AStationaryCursorStaysExactlyWhereItIs) {
    std::vector<Frame> track;
    for (int i = 0; i < 50; ++i) track.push_back(cursorFrame(1 + i / 120.0, 812.25, 430));
    for (CursorSmoothingLevel level : allCursorSmoothingLevels) {
        CursorSmoother smoother = smootherFor(level);
        for (bool spring : {true, false}) {
            smoother.configuration.useAnalyticSpring = spring;
            for (const Frame& f : smoother.smooth(CursorMetadata{track}, 30).frames) {
                EXPECT_EQ(f.position, (Point{812.25, 430})) << rawValue(level) << " spring " << spring;
            }
        }
    }
}

TEST(CursorSmootherTest, SpringCarriesShapeScrollAndTheClickWindowOfEachSample) {
    std::vector<Frame> track = {cursorFrame(0, 0, 0), cursorFrame(0.105, 10, 0),
                                cursorFrame(0.15, 10, 0, true, CursorType::hand),
                                cursorFrame(0.205, 10, 0, false, CursorType::iBeam), cursorFrame(0.4, 20, 0)};
    track[3].scrollDelta = Point{0, -3};
    const std::vector<Frame> output =
        smootherFor(CursorSmoothingLevel::smooth).smoothWithAnalyticSpring(track, 100);
    ASSERT_EQ(output.size(), 40u);  // 0.01 added forty times passes 0.4: the last sample is at 0.39
    for (const Frame& f : output) {
        // Target time lies after the sample before the click and at or before the one after it.
        const bool inWindow = f.timestamp > 0.105 && f.timestamp <= 0.205;
        EXPECT_EQ(f.isClicking, inWindow) << f.timestamp;
        const CursorType expectedType = f.timestamp <= 0.105   ? CursorType::arrow
                                        : f.timestamp <= 0.15  ? CursorType::arrow
                                        : f.timestamp <= 0.205 ? CursorType::hand
                                                               : CursorType::iBeam;
        EXPECT_EQ(f.type, expectedType) << f.timestamp;
        EXPECT_EQ(f.scrollDelta.has_value(), f.timestamp > 0.205) << f.timestamp;
    }
    // An output step longer than the window does not step over the click: the first sample after
    // the press carries it.
    const std::vector<Frame> coarse =
        smootherFor(CursorSmoothingLevel::smooth).smoothWithAnalyticSpring(track, 4);
    ASSERT_EQ(coarse.size(), 2u);
    EXPECT_FALSE(coarse[0].isClicking);
    EXPECT_TRUE(coarse[1].isClicking);
}

TEST(CursorSmootherTest, SwayFollowsHorizontalSpeedUpToItsLimit) {
    std::vector<Frame> track;
    for (int i = 0; i <= 480; ++i)
        track.push_back(cursorFrame(i / 120.0, 1000 * (i / 120.0), 300));  // 1000 points/s
    CursorSmoother smoother = smootherFor(CursorSmoothingLevel::smooth);
    smoother.configuration.enableSway = true;
    const std::vector<Frame> output = smoother.smoothWithAnalyticSpring(track, 60);
    for (const Frame& f : output) {
        ASSERT_TRUE(f.swayAngle.has_value());
        EXPECT_GE(*f.swayAngle, 0);
        EXPECT_LE(*f.swayAngle, 0.14);
    }
    EXPECT_NEAR(*output.back().swayAngle, 0.14, 1e-6);  // 0.00015 · 1000 = 0.15, limited to 0.14

    // Moving left tilts the other way.
    for (Frame& f : track) f.position.x = -f.position.x;
    EXPECT_NEAR(*smoother.smoothWithAnalyticSpring(track, 60).back().swayAngle, -0.14, 1e-6);
}

TEST(CursorSmootherTest, SpringOutputStaysNearTheTracksBoundingBox) {
    // A hand-made zigzag between four corners with a pause and a click.
    std::vector<Frame> track;
    const Point corners[] = {{100, 100}, {700, 140}, {650, 520}, {120, 480}};
    double t = 0.25;
    for (int lap = 0; lap < 3; ++lap) {
        for (const Point& corner : corners) {
            track.push_back(cursorFrame(t, corner.x, corner.y, lap == 1));
            t += 0.3 + 0.1 * lap;
        }
    }
    for (CursorSmoothingLevel level : allCursorSmoothingLevels) {
        SCOPED_TRACE(rawValue(level));
        const std::vector<Frame> output = smootherFor(level).smoothWithAnalyticSpring(track, 50);
        EXPECT_EQ(output.size(),
                  static_cast<size_t>(std::floor((track.back().timestamp - 0.25) * 50 + 1e-9)) + 1);
        for (size_t i = 0; i < output.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(output[i].timestamp, output[i - 1].timestamp);
            }
            // The box is 600 × 420; the springs' overshoot stays well below a quarter of it.
            EXPECT_GT(output[i].position.x, 100 - 150);
            EXPECT_LT(output[i].position.x, 700 + 150);
            EXPECT_GT(output[i].position.y, 100 - 105);
            EXPECT_LT(output[i].position.y, 520 + 105);
        }
    }
}

TEST(CursorSmootherTest, MovingAverageIgnoresTheDeadZoneAndMeasuresFromTheLastAcceptedSample) {
    CursorSmoother smoother = smootherFor(CursorSmoothingLevel::light);  // dead zone 1, factor 0.25
    smoother.configuration.useAnalyticSpring = false;
    std::vector<Frame> track = {cursorFrame(0, 0, 0), cursorFrame(0.1, 1, 0, true), cursorFrame(0.2, 1.8, 0),
                                cursorFrame(0.3, 2.2, 0)};
    track[1].scrollDelta = Point{0, 2};
    const std::vector<Frame> output = smoother.smooth(CursorMetadata{track}, 60).frames;
    ASSERT_EQ(output.size(), 4u);
    EXPECT_EQ(output[1].position, (Point{0, 0}));  // 1 point: inside the dead zone
    EXPECT_TRUE(output[1].isClicking);
    EXPECT_EQ(output[1].scrollDelta, (Point{0, 2}));
    // 1.8 points from the accepted (0, 0), not 0.8 from the ignored (1, 0): accepted.
    const double alpha = 0.25 * (1 + 1.8 / 0.1 / 500);
    EXPECT_DOUBLE_EQ(output[2].position.x, 1.8 * alpha);
    // 0.4 points from the newly accepted 1.8: ignored again.
    EXPECT_DOUBLE_EQ(output[3].position.x, 1.8 * alpha);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(output[i].timestamp, track[i].timestamp);
}

TEST(CursorSmootherTest, MovingAverageBlendGrowsWithSpeedUpToDouble) {
    CursorSmoother::Configuration configuration = smootherConfiguration(CursorSmoothingLevel::none);
    configuration.useAnalyticSpring = false;  // factor 1.0, no dead zone
    const CursorSmoother smoother{configuration};
    // Fast: 100 points in 10 ms is far above 500 points/s, so the blend is 2 and overshoots.
    auto fast = smoother.smoothWithEMA({cursorFrame(0, 0, 0), cursorFrame(0.01, 100, 0)});
    EXPECT_DOUBLE_EQ(fast[1].position.x, 200);
    // Slow: 10 points in 1 s is 2 % of the reference speed.
    auto slow = smoother.smoothWithEMA({cursorFrame(0, 0, 0), cursorFrame(1, 10, 0)});
    EXPECT_DOUBLE_EQ(slow[1].position.x, 10 * 1.02);
    // No time between the samples: no speed bonus.
    auto instant = smoother.smoothWithEMA({cursorFrame(0, 0, 0), cursorFrame(0, 10, 0)});
    EXPECT_DOUBLE_EQ(instant[1].position.x, 10);
}

}  // namespace
}  // namespace vistrel
