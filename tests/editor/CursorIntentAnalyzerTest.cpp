#include "core/editor/CursorIntentAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "CursorTestFrames.h"

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;
using MeaningfulPoint = CursorIntentAnalyzer::MeaningfulPoint;
using Reason = MeaningfulPoint::Reason;

using test::cursorFrame;

CursorIntentAnalyzer analyzer(double outputFrameRate = 60, double tension = 0.4) {
    CursorIntentAnalyzer a;
    a.configuration = {0.2, 20, 0.4, 0.15, tension, outputFrameRate};
    return a;
}

// 120 samples a second over [from, to], positions from `path`, clicking at the given times.
std::vector<Frame> sampled(double from, double to, const std::function<Point(double)>& path,
                           std::vector<double> clicks = {}) {
    std::vector<Frame> frames;
    for (int i = 0;; ++i) {
        const double t = from + i / 120.0;
        if (t > to + 1e-9) break;
        const Point p = path(t);
        bool clicking = false;
        for (double c : clicks) clicking = clicking || std::fabs(c - t) < 1e-9;
        frames.push_back(cursorFrame(t, p.x, p.y, clicking));
    }
    return frames;
}

std::vector<Reason> reasons(const std::vector<MeaningfulPoint>& points) {
    std::vector<Reason> result;
    for (const MeaningfulPoint& p : points) result.push_back(p.reason);
    return result;
}

// The blend of straight line, Catmull-Rom and eased line, written out on its own.
double designed(double p0, double p1, double p2, double p3, double u, double eased, double tension) {
    const double line = p1 + (p2 - p1) * u;
    const double r = 0.5 * (2 * p1 + (p2 - p0) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                            (3 * p1 - p0 - 3 * p2 + p3) * u * u * u);
    return 0.7 * ((1 - tension) * line + tension * r) + 0.3 * (p1 + (p2 - p1) * eased);
}

TEST(CursorIntentAnalyzerTest, ShortTracksComeBackUnchanged) {
    const std::vector<Frame> two = {cursorFrame(0, 0, 0), cursorFrame(1, 100, 50, true)};
    const auto output = analyzer().analyze(two);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[1].position, (Point{100, 50}));
    EXPECT_TRUE(analyzer().analyze({}).empty());
    EXPECT_TRUE(analyzer().findMeaningfulPoints({}).empty());
    // Three frames within 0.1 s and no click: only the start point, so no designed path.
    const std::vector<Frame> brief = {cursorFrame(0, 0, 0), cursorFrame(0.04, 5, 0), cursorFrame(0.08, 9, 0)};
    EXPECT_EQ(analyzer().analyze(brief).size(), 3u);
}

TEST(CursorIntentAnalyzerTest, WithoutClicksOrRestsThePathEasesInAndOutFromStartToEnd) {
    // A steady sweep of 300 points in 1.5 s: no rest, since only a start point precedes it.
    const auto frames = sampled(2, 3.5, [](double t) { return Point{100 + 200 * (t - 2), 50}; });
    const auto points = analyzer().findMeaningfulPoints(frames);
    ASSERT_EQ(reasons(points), (std::vector<Reason>{Reason::start, Reason::end}));

    const double tension = 0.4;
    const auto path = analyzer(8, tension).analyze(frames);  // every 0.125 s
    ASSERT_EQ(path.size(), 13u);                             // 12 samples plus the end point
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const double u = (path[i].timestamp - 2) / 1.5;
        EXPECT_DOUBLE_EQ(path[i].timestamp, 2 + 0.125 * static_cast<double>(i));
        const double eased = u < 0.5 ? 4 * u * u * u : 1 - std::pow(2 - 2 * u, 3) / 2;
        EXPECT_NEAR(path[i].position.x, designed(100, 100, 400, 400, u, eased, tension), 1e-9) << i;
        EXPECT_DOUBLE_EQ(path[i].position.y, 50);
        EXPECT_FALSE(path[i].scrollDelta.has_value());
        EXPECT_FALSE(path[i].swayAngle.has_value());
    }
    EXPECT_EQ(path.front().position, (Point{100, 50}));
    EXPECT_EQ(path.back().timestamp, 3.5);
    EXPECT_EQ(path.back().position, (Point{400, 50}));
}

TEST(CursorIntentAnalyzerTest, SegmentsIntoAClickEaseOutAndCarryTheClickOnwards) {
    // Start, a click at 1 s, then a stretch to a release far away.
    const std::vector<Frame> frames = {cursorFrame(0, 0, 0), cursorFrame(0.5, 50, 0),
                                       cursorFrame(1, 100, 0, true), cursorFrame(1.5, 100, 100),
                                       cursorFrame(2, 100, 200)};
    const auto points = analyzer().findMeaningfulPoints(frames);
    ASSERT_EQ(reasons(points), (std::vector<Reason>{Reason::start, Reason::click, Reason::end}));
    EXPECT_TRUE(points[1].isClicking);
    EXPECT_FALSE(points[2].isClicking);

    const auto path = analyzer(4, 0).generateSmoothPath(points, frames);  // τ = 0
    ASSERT_EQ(path.size(), 9u);
    // At u = 0.5 the ease-out cubic has covered 87.5 %: 0.7 · 0.5 + 0.3 · 0.875 of the way.
    EXPECT_DOUBLE_EQ(path[2].position.x, 100 * (0.7 * 0.5 + 0.3 * 0.875));
    // After the click the segment into the end eases in and out: 4u³ at u = 0.25.
    EXPECT_DOUBLE_EQ(path[5].position.y, 200 * (0.7 * 0.25 + 0.3 * 4 * 0.25 * 0.25 * 0.25));
    for (size_t i = 0; i < path.size(); ++i) EXPECT_EQ(path[i].isClicking, i >= 4 && i < 8) << i;
    EXPECT_EQ(path[4].position, (Point{100, 0}));  // each segment starts exactly on its point
}

TEST(CursorIntentAnalyzerTest, PathTakesTheShapeOfTheRecordedFrameAtOrAfterEachTime) {
    const std::vector<Frame> frames = {cursorFrame(0, 0, 0, false, CursorType::arrow),
                                       cursorFrame(0.3, 10, 0, false, CursorType::hand),
                                       cursorFrame(0.6, 20, 0, false, CursorType::iBeam),
                                       cursorFrame(1, 30, 0, false, CursorType::crosshair)};
    const auto path = analyzer(10).analyze(frames);
    ASSERT_FALSE(path.empty());
    for (const Frame& f : path) {
        const CursorType expected = f.timestamp <= 0     ? CursorType::arrow
                                    : f.timestamp <= 0.3 ? CursorType::hand
                                    : f.timestamp <= 0.6 ? CursorType::iBeam
                                                         : CursorType::crosshair;
        EXPECT_EQ(f.type, expected) << f.timestamp;
    }
}

TEST(CursorIntentAnalyzerTest, ARestInsideALongGapBetweenClicksBecomesASettlingPoint) {
    // Fast moves (400 points/s) everywhere except a pause at (200, 0) from 1.0 to 1.25 s.
    auto path = [](double t) {
        if (t < 1.0) return Point{200 - 400 * (1.0 - t), 0};
        if (t <= 1.25) return Point{200, 0};
        return Point{200 + 400 * (t - 1.25), 0};
    };
    const auto frames = sampled(0, 3, path, {0.5, 2.5});
    const auto points = analyzer().findMeaningfulPoints(frames);
    ASSERT_EQ(reasons(points), (std::vector<Reason>{Reason::start, Reason::click, Reason::settling,
                                                    Reason::click, Reason::end}));
    EXPECT_GT(points[2].timestamp, 0.95);
    EXPECT_LT(points[2].timestamp, 1.3);
    EXPECT_FALSE(points[2].isClicking);
    for (size_t i = 1; i < points.size(); ++i) EXPECT_LE(points[i - 1].timestamp, points[i].timestamp);

    // The same pause in a gap of exactly 0.5 s yields nothing: the gap must exceed 0.5 s.
    const auto tight = sampled(0.5, 2,
                               [](double t) {
                                   return Point{t < 1.1 ? 400 * t : 440, 0};
                               },
                               {1.0, 1.5});
    const auto tightPoints = analyzer().findMeaningfulPoints(tight);
    EXPECT_EQ(reasons(tightPoints),
              (std::vector<Reason>{Reason::start, Reason::click, Reason::click, Reason::end}));
}

TEST(CursorIntentAnalyzerTest, ARestAfterTheLastClickHoldsThePathInPlace) {
    // The pointer rests at (2000, 1100), with a hand's tremor of a few points, for 12 s after
    // its last click (or from the start, without a click), then goes 590 points away to stop
    // the recording.
    const Point rest{2000, 1100};
    for (const bool withClick : {true, false}) {
        SCOPED_TRACE(withClick ? "after a click" : "without a click");
        const double restStart = withClick ? 1.0 : 0.0;
        const double restEnd = restStart + 12;
        auto path = [&](double t) {
            if (t < 0.5 && withClick) return Point{1900 + 200 * t, 1040 + 120 * t};
            if (t <= restEnd) return Point{rest.x + 3 * std::sin(7 * t), rest.y + 2 * std::cos(5 * t)};
            const double u = std::min((t - restEnd) / 0.5, 1.0);
            return Point{rest.x - 500 * u, rest.y + 320 * u};
        };
        const auto frames = sampled(0, restEnd + 0.5, path, withClick ? std::vector<double>{restStart} : std::vector<double>{});
        const auto points = analyzer().findMeaningfulPoints(frames);
        const auto settling = std::find_if(points.begin(), points.end(), [&](const MeaningfulPoint& p) {
            return p.reason == Reason::settling && p.timestamp > restStart;
        });
        ASSERT_NE(settling, points.end()) << testing::PrintToString(reasons(points));
        EXPECT_LT(settling->timestamp, restEnd);
        EXPECT_EQ(points.back().reason, Reason::end);
        EXPECT_EQ(points.back().timestamp, restEnd + 0.5);

        // From the rest's start to its point, the designed path stays where the pointer rested.
        const auto output = analyzer(50).analyze(frames);
        size_t during = 0;
        for (const Frame& f : output) {
            if (f.timestamp < restStart || f.timestamp > settling->timestamp) continue;
            ++during;
            EXPECT_LE(std::hypot(f.position.x - rest.x, f.position.y - rest.y), 20) << "at " << f.timestamp;
        }
        EXPECT_GT(during, 250u);
        EXPECT_EQ(output.back().position, frames.back().position);
    }
}

TEST(CursorIntentAnalyzerTest, ARestNeedsAtLeastElevenFramesInTheGap) {
    for (int inGap : {10, 11}) {
        SCOPED_TRACE(inGap);
        std::vector<Frame> frames = {cursorFrame(0, 0, 0, true)};
        for (int i = 1; i <= inGap; ++i) frames.push_back(cursorFrame(0.08 * i, 500, 500));
        frames.push_back(cursorFrame(1.0, 0, 0, true));
        const auto points = analyzer().findMeaningfulPoints(frames);
        const size_t settling =
            static_cast<size_t>(std::count_if(points.begin(), points.end(), [](const MeaningfulPoint& p) {
                return p.reason == Reason::settling;
            }));
        EXPECT_EQ(settling, inGap == 11 ? 1u : 0u);
        if (settling) {
            // The end of the run: the middle between the anchor and the last frame.
            const auto rest = std::find_if(points.begin(), points.end(), [](const MeaningfulPoint& p) {
                return p.reason == Reason::settling;
            });
            EXPECT_DOUBLE_EQ(rest->timestamp, 0.08 * 6);
        }
        // A start point and a click point at the same time keep their order.
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points[0].reason, Reason::start);
        EXPECT_EQ(points[1].reason, Reason::click);
        EXPECT_TRUE(points[0].isClicking);
    }
}

TEST(CursorIntentAnalyzerTest, ATrackEndingInAClickGetsNoEndPointUnlessRestsWereAppendedAfterIt) {
    // No rest: the click is the last point, so no end.
    const std::vector<Frame> quick = {cursorFrame(0, 0, 0), cursorFrame(0.2, 50, 0),
                                      cursorFrame(0.4, 100, 0, true)};
    EXPECT_EQ(reasons(analyzer().findMeaningfulPoints(quick)),
              (std::vector<Reason>{Reason::start, Reason::click}));

    // A long rest before the final click: the rest is appended after the click, so the end
    // point is added at the click's time and its segment of length 0 produces nothing.
    std::vector<Frame> frames;
    for (int i = 0; i <= 240; ++i) frames.push_back(cursorFrame(i / 120.0, 300, 300));
    frames.back().isClicking = true;
    const auto points = analyzer().findMeaningfulPoints(frames);
    ASSERT_EQ(reasons(points),
              (std::vector<Reason>{Reason::start, Reason::settling, Reason::click, Reason::end}));
    EXPECT_EQ(points[3].timestamp, points[2].timestamp);
    const auto path = analyzer(30).generateSmoothPath(points, frames);
    EXPECT_EQ(path.back().timestamp, 2);
    EXPECT_TRUE(path.back().isClicking);  // the end point takes the last frame's flag
    // The zero-length click-to-end segment adds no clicking samples of its own.
    for (size_t i = 0; i + 1 < path.size(); ++i) EXPECT_FALSE(path[i].isClicking) << i;
}

TEST(CursorIntentAnalyzerTest, DesignedPathPropertiesOnAHandMadeTrack) {
    // Wander between a few places with two clicks and a rest; the path must start and end on
    // the track, never go back in time, and every segment must start on its point.
    auto path = [](double t) {
        if (t < 1) return Point{100 + 300 * t, 200 + 50 * std::sin(6 * t)};
        if (t < 1.6) return Point{400, 200 + 50 * std::sin(6.0)};
        return Point{400 - 250 * (t - 1.6), 260 + 100 * (t - 1.6)};
    };
    const auto frames = sampled(0, 3, path, {0.7, 2.2});
    const CursorIntentAnalyzer a = analyzer(30);
    const auto points = a.findMeaningfulPoints(frames);
    ASSERT_GE(points.size(), 4u);
    const auto output = a.analyze(frames);
    EXPECT_EQ(output.front().position, frames.front().position);
    EXPECT_EQ(output.back().position, frames.back().position);
    EXPECT_EQ(output.back().timestamp, frames.back().timestamp);
    for (size_t i = 1; i < output.size(); ++i) {
        EXPECT_GE(output[i].timestamp, output[i - 1].timestamp);
        EXPECT_LE(output[i].timestamp - output[i - 1].timestamp, 1.0 / 30 + 1e-12);
    }
    for (const MeaningfulPoint& p : points) {
        const auto at = std::find_if(output.begin(), output.end(),
                                     [&](const Frame& f) { return f.timestamp == p.timestamp; });
        ASSERT_NE(at, output.end());
        EXPECT_EQ(at->position, p.position);
    }
}

TEST(CursorIntentAnalyzerTest, FramesSlightlyOutOfOrderFindTheSameRests) {
    auto path = [](double t) { return Point{t < 1 || t > 1.5 ? 500 * t : 500, 10}; };
    std::vector<Frame> frames = sampled(0, 2.5, path, {0.2, 2.3});
    const auto inOrder = analyzer().findMeaningfulPoints(frames);
    // An event sample taken a hair before the timer sample it is appended after.
    Frame event = frames[150];
    event.timestamp -= 1e-6;
    event.isClicking = false;
    frames.insert(frames.begin() + 151, event);
    const auto shuffled = analyzer().findMeaningfulPoints(frames);
    ASSERT_EQ(reasons(shuffled), reasons(inOrder));
    for (size_t i = 0; i < inOrder.size(); ++i) EXPECT_EQ(shuffled[i].position, inOrder[i].position);
}

TEST(CursorIntentAnalyzerTest, AnOutputRateThatIsNotPositiveGivesTheFramesBack) {
    const auto frames = sampled(0, 1, [](double t) { return Point{100 * t, 0}; });
    for (double rate : {0.0, -60.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(analyzer(rate).analyze(frames).size(), frames.size()) << rate;
    }
    // A segment that never ends is left out rather than sampled for ever.
    const std::vector<MeaningfulPoint> endless = {
        {0, {0, 0}, CursorType::arrow, Reason::start, false},
        {std::numeric_limits<double>::infinity(), {9, 9}, CursorType::arrow, Reason::end, false}};
    EXPECT_EQ(analyzer().generateSmoothPath(endless, frames).size(), 1u);
    // Fewer than two points give the recorded frames back.
    EXPECT_EQ(analyzer().generateSmoothPath({}, frames).size(), frames.size());
}

}  // namespace
}  // namespace vistrel
