#include <gtest/gtest.h>

#include <cmath>

#include "views/editor/TimelineGeometry.h"

namespace vistrel::views::timeline {
namespace {

TEST(TimelineGeometry, ContentWidthIsTheWiderOfTheViewAndTheScaledDuration) {
    struct Case {
        double available, duration, zoom, width;
    };
    const Case cases[] = {{1000, 30, 2, 3000}, {1000, 30, 0.5, 1000}, {1000, 30, 1, 1500},
                          {1000, 0, 4, 1000},  {400, 60, 0.5, 1500},  {400, 60, 4, 12000}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(contentWidth(c.available, c.duration, c.zoom), c.width)
            << c.available << " " << c.duration << " " << c.zoom;
}

TEST(TimelineGeometry, TimeAndPositionMapBothWaysAndCollapseWithoutSpan) {
    const Scale scale{60, 1290};  // 20 points per second after the header column
    EXPECT_DOUBLE_EQ(scale.x(0), 90);
    EXPECT_DOUBLE_EQ(scale.x(30), 690);
    EXPECT_DOUBLE_EQ(scale.x(60), 1290);
    EXPECT_DOUBLE_EQ(scale.x(-5), -10);  // neither mapping clamps
    EXPECT_DOUBLE_EQ(scale.t(690), 30);
    EXPECT_DOUBLE_EQ(scale.t(0), -4.5);
    for (const Scale empty : {Scale{0, 1000}, Scale{-3, 1000}, Scale{60, 80}, Scale{60, 90}}) {
        EXPECT_DOUBLE_EQ(empty.x(12), 90);
        EXPECT_DOUBLE_EQ(empty.t(500), 0);
    }
}

TEST(TimelineGeometry, RulerMarkersAndLabels) {
    const auto sixty = timeMarkers({60, 3090});
    ASSERT_EQ(sixty.size(), 61u);
    int major = 0;
    for (const TimeMarker& m : sixty) major += m.isMajor;
    EXPECT_EQ(major, 13);
    EXPECT_TRUE(sixty[5].isMajor);
    EXPECT_FALSE(sixty[6].isMajor);
    EXPECT_DOUBLE_EQ(sixty[60].x, 3090);

    const auto sixtyOne = timeMarkers({61, 3140});
    ASSERT_EQ(sixtyOne.size(), 13u);
    for (const TimeMarker& m : sixtyOne) EXPECT_TRUE(m.isMajor);
    EXPECT_DOUBLE_EQ(sixtyOne.back().time, 60);

    EXPECT_EQ(timeMarkers({12.5, 1000}).size(), 13u);
    const auto zero = timeMarkers({0, 1000});
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_DOUBLE_EQ(zero[0].x, 90);
    EXPECT_TRUE(timeMarkers({-1, 1000}).empty());
    EXPECT_EQ(timeMarkers({3600, 1000}).size(), 721u);  // one per 5 s, also for an hour

    const std::pair<double, const char*> labels[] = {
        {0, "0s"}, {5, "5s"}, {55, "55s"}, {59.9, "59s"}, {60, "1:00"}, {125, "2:05"}, {3600, "60:00"}};
    for (const auto& [time, text] : labels) EXPECT_EQ(formatRulerTime(time), text) << time;
}

// Each label stands beside the lane it names: every band covers exactly its lane, and the lanes
// stack with 4-point gaps (the old layout put each lane a band's height below its label, so the
// zoom bars stood beside "Screen" and the screen clip beside "Webcam").
TEST(TimelineGeometry, LanesAndBandsStackAsDrawn) {
    struct Row {
        Band band, lane;
        double top, height;
    };
    const Row rows[] = {
        {zoomHeaderBand(), zoomLane(), 0, 40},       {screenHeaderBand(), screenLane(), 44, 36},
        {webcamHeaderBand(), webcamLane(), 84, 36},  {audioHeaderBand(0), audioLane(0), 124, 32},
        {audioHeaderBand(1), audioLane(1), 160, 32}, {audioHeaderBand(2), audioLane(2), 196, 32},
    };
    double previousEnd = -4;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.top);
        EXPECT_EQ(row.lane.top, row.top);
        EXPECT_EQ(row.lane.height, row.height);
        EXPECT_EQ(row.band.top, row.lane.top);
        EXPECT_EQ(row.band.height, row.lane.height);
        EXPECT_EQ(row.lane.top - previousEnd, 4) << "a 4-point gap between lanes";
        previousEnd = row.lane.top + row.lane.height;
    }
    // Three audio lanes fit under the 24-point ruler in the 280-point strip.
    EXPECT_LE(rulerHeight + audioLane(2).top + audioLane(2).height, 280);
    const double greys[] = {0.07, 0.06, 0.05, 0.04, 0.04};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(audioBandGrey(i), greys[i], 1e-12) << i;
}

TEST(TimelineGeometry, ClipWidthsAndWaveformBars) {
    EXPECT_DOUBLE_EQ(videoClipWidth({30, 1590}), 1500);
    EXPECT_DOUBLE_EQ(videoClipWidth({0, 1000}), 0);
    EXPECT_DOUBLE_EQ(audioClipWidth({0, 1000}), 906);
    EXPECT_DOUBLE_EQ(audioClipWidth({30, 80}), 0);
    EXPECT_EQ(waveformBarCount(2400), 500);
    EXPECT_EQ(waveformBarCount(9), 2);
    EXPECT_EQ(waveformBarCount(20), 5);
    EXPECT_EQ(waveformBarCount(-5), 0);
}

TEST(TimelineGeometry, BarsHaveAMinimumWidthColourAndLabel) {
    const Scale scale{60, 1290};  // 20 points per second
    ZoomRegion region;
    region.startTime = 10;
    region.endTime = 10.25;  // 5 points
    const BarGeometry bar = barGeometry(scale, region);
    EXPECT_DOUBLE_EQ(bar.start, 200);
    EXPECT_DOUBLE_EQ(bar.width, 20);
    EXPECT_DOUBLE_EQ(bar.endHandleLeft() - bar.start, 14);  // the end handle spans 14…18
    EXPECT_DOUBLE_EQ(bar.startHandleLeft() - bar.start, 2);
    const BarGeometry empty = barGeometry({0, 1000}, region);
    EXPECT_DOUBLE_EQ(empty.start, 0);
    EXPECT_DOUBLE_EQ(empty.width, 20);

    // Times a hand-made file may hold: every bar stays within the 1200-point lane, at least 20
    // points wide, with finite numbers.
    struct Odd {
        double start, end;
        double barStart, barWidth;
    };
    const Odd odd[] = {
        {8, 1e308, 160, 1040},     // to the lane's end
        {1e9, 1e9 + 1, 1180, 20},  // far past the end: against the lane's end
        {-2, 1, 0, 20},            // before the start: from the lane's start, not over the labels
        {5, 3, 100, 20},           // ends before it starts
        {-1e308, -1e300, 0, 20},  {59.9, 60, 1180, 20},  // its least width kept inside the lane
    };
    for (const Odd& o : odd) {
        SCOPED_TRACE(testing::Message() << o.start << " … " << o.end);
        ZoomRegion r;
        r.startTime = o.start;
        r.endTime = o.end;
        const BarGeometry b = barGeometry(scale, r);
        EXPECT_DOUBLE_EQ(b.start, o.barStart);
        EXPECT_DOUBLE_EQ(b.width, o.barWidth);
        EXPECT_LE(b.start + b.width, 1200);
        EXPECT_TRUE(hitZoomLane(scale, {r}, b.start + b.width / 2, 20)) << "it can be clicked";
    }

    EXPECT_EQ(barColor(1.49), (Rgb{0.5, 0.7, 0.9}));
    EXPECT_EQ(barColor(1.5), (Rgb{0.4, 0.6, 0.95}));
    EXPECT_EQ(barColor(1.99), (Rgb{0.4, 0.6, 0.95}));
    EXPECT_EQ(barColor(2.0), (Rgb{0.3, 0.5, 1.0}));
    EXPECT_EQ(zoomLevelLabel(1.5), "1.5x");
    EXPECT_EQ(zoomLevelLabel(3), "3.0x");
}

TEST(TimelineGeometry, HitTestingFindsTheTopmostBarAndItsHandles) {
    const Scale scale{60, 1290};
    ZoomRegion below, above;
    below.startTime = 10;
    below.endTime = 20;  // lane x 200…400
    above.startTime = 15;
    above.endTime = 25;  // lane x 300…500, drawn on top
    const std::vector<ZoomRegion> regions{below, above};
    auto hit = [&](double x, double y = 20) { return hitZoomLane(scale, regions, x, y); };
    ASSERT_TRUE(hit(250));
    EXPECT_EQ(hit(250)->id, below.id);
    EXPECT_EQ(hit(250)->part, ZoomLaneHit::Part::bar);
    EXPECT_EQ(hit(350)->id, above.id);
    EXPECT_EQ(hit(303)->part, ZoomLaneHit::Part::startHandle);
    EXPECT_EQ(hit(497)->part, ZoomLaneHit::Part::endHandle);
    EXPECT_EQ(hit(203)->part, ZoomLaneHit::Part::startHandle);
    EXPECT_FALSE(hit(150));
    EXPECT_FALSE(hit(250, 2));  // above the bar, inside the lane
}

// Drags are computed from the region as it stood at the press: replaying every pointer
// movement of one drag ends where the last movement alone would put it (the old fault added
// the whole travel again on each movement, so the region ran away from the pointer).
TEST(TimelineGeometry, DragsFollowThePointerFromThePressState) {
    const Scale scale{60, 1290};  // 20 points per second
    const Span press{10, 20};
    Span moved = press;
    for (double dx = 0; dx <= 100; dx += 10) moved = moveRegion(scale, press, dx);
    EXPECT_DOUBLE_EQ(moved.start, 15);
    EXPECT_DOUBLE_EQ(moved.end, 25);

    struct Case {
        const char* what;
        Span (*drag)(const Scale&, Span, double);
        double dx;
        Span expected;
    };
    const Case cases[] = {
        {"start right by 2 s", resizeStart, 40, {12, 20}},
        {"start past the end", resizeStart, 1000, {19.5, 20}},
        {"start left of the lane", resizeStart, -1000, {0, 20}},
        {"end left by 2 s", resizeEnd, -40, {10, 18}},
        {"end before the start", resizeEnd, -1000, {10, 10.5}},
        {"end past the content", resizeEnd, 5000, {10, 60}},
        {"move all the way right", moveRegion, 5000, {50, 60}},
        {"move all the way left", moveRegion, -5000, {0, 10}},
    };
    for (const Case& c : cases) {
        const Span result = c.drag(scale, press, c.dx);
        EXPECT_DOUBLE_EQ(result.start, c.expected.start) << c.what;
        EXPECT_DOUBLE_EQ(result.end, c.expected.end) << c.what;
    }
    // Edges outside the lane are dragged from where they are drawn, at the lane's edge.
    const Span far = resizeEnd(scale, {8, 1e308}, -40);
    EXPECT_DOUBLE_EQ(far.start, 8);
    EXPECT_DOUBLE_EQ(far.end, 58);
    const Span early = resizeStart(scale, {-2, 1}, 10);
    EXPECT_DOUBLE_EQ(early.start, 0.5);
    EXPECT_DOUBLE_EQ(early.end, 1);
    // A region longer than the timeline is pinned at 0 with its length kept.
    const Span longer = moveRegion(scale, {0, 70}, 200);
    EXPECT_DOUBLE_EQ(longer.start, 0);
    EXPECT_DOUBLE_EQ(longer.end, 70);
    // Without a time span nothing moves but the start is kept at 0.
    const Span stuck = moveRegion({0, 1000}, {3, 5}, 300);
    EXPECT_DOUBLE_EQ(stuck.start, 0);
    EXPECT_DOUBLE_EQ(stuck.end, 2);
}

TEST(TimelineGeometry, PlayheadStaysWithinTheTimeline) {
    const Scale scale{60, 1290};
    EXPECT_DOUBLE_EQ(playheadTime(scale, 690), 30);
    EXPECT_DOUBLE_EQ(playheadTime(scale, 20), 0);
    EXPECT_DOUBLE_EQ(playheadTime(scale, 5000), 60);
    EXPECT_DOUBLE_EQ(playheadTime({0, 1000}, 500), 0);
    EXPECT_DOUBLE_EQ(playheadX({0, 1000}, 12), 90);
}

}  // namespace
}  // namespace vistrel::views::timeline

namespace vistrel::views::timeline {
namespace {

// Relative luminance and contrast ratio of sRGB colours (WCAG 2).
double luminance(const Rgb& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}
double contrast(const Rgb& a, const Rgb& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
Rgb over(const Rgb& top, double alpha, const Rgb& below) {
    return {top.red * alpha + below.red * (1 - alpha), top.green * alpha + below.green * (1 - alpha),
            top.blue * alpha + below.blue * (1 - alpha)};
}

// Clip names against the strongest fill behind them: the clip's gradient top (lane colour at
// 40 % over the band's grey) for the video lanes, the waveform bars (50 %) under a black plate
// at 59 % for the audio lanes. The old names, in the lane colour itself, fell below 4.5:1 (small text).
TEST(TimelineGeometry, ClipNamesStandOutFromTheirLanes) {
    const Rgb blue{0.0, 0.478, 1.0}, green{0.204, 0.78, 0.349}, orange{1.0, 0.584, 0.0},
        purple{0.686, 0.322, 0.871};
    for (const Rgb& lane : {blue, green}) {
        const Rgb fill = over(lane, 0.4, {0.09, 0.09, 0.09});
        EXPECT_LT(contrast(lane, fill), 4.5) << "the fault: the lane colour on its own fill";
        EXPECT_GE(contrast(laneLabelColor(lane), fill), 4.5);
    }
    for (const Rgb& lane : {orange, purple}) {
        const Rgb bars = over(lane, 0.5, over(lane, 0.15, {0.07, 0.07, 0.07}));
        EXPECT_LT(contrast(lane, bars), 4.5) << "the fault: orange on the orange waveform";
        const Rgb plate = over({0, 0, 0}, 150.0 / 255, bars);
        EXPECT_GE(contrast(laneLabelColor(lane), plate), 4.5);
    }
}

TEST(TimelineGeometry, RulerLabelsStayWithinTheContent) {
    EXPECT_DOUBLE_EQ(rulerLabelLeft(500, 20, 1000), 490) << "centred on its tick";
    EXPECT_DOUBLE_EQ(rulerLabelLeft(1000, 20, 1000), 979) << "the last one against the end";
    EXPECT_DOUBLE_EQ(rulerLabelLeft(5, 20, 1000), 0);
    EXPECT_DOUBLE_EQ(rulerLabelLeft(90, 20, 10), 0);
}

}  // namespace
}  // namespace vistrel::views::timeline
