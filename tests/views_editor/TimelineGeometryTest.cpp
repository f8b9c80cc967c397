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

TEST(TimelineGeometry, LanesAndBandsStackAsDrawn) {
    EXPECT_EQ(zoomHeaderBand().top, 0);
    EXPECT_EQ(zoomLane().top, 24);
    EXPECT_EQ(screenHeaderBand().top, 44);
    EXPECT_EQ(screenLane().top, 68);
    EXPECT_EQ(webcamHeaderBand().top, 84);
    EXPECT_EQ(webcamLane().top, 108);
    EXPECT_EQ(audioHeaderBand(0).top, 124);
    EXPECT_EQ(audioLane(0).top, 148);
    EXPECT_EQ(audioLane(2).top, 148 + 72);
    EXPECT_EQ(audioLane(2).height, 32);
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
