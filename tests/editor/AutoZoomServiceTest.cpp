#include "core/editor/AutoZoomService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "CursorTestFrames.h"
#include "core/support/Json.h"

namespace vistrel {
namespace {

using Frame = CursorMetadata::CursorFrame;

using test::cursorFrame;

// The quick export's values.
AutoZoomService::Configuration exportConfiguration(bool classify) {
    return {.zoomLevel = 2.0,
            .zoomDuration = 0.4,
            .holdDuration = 1.5,
            .easing = EasingCurve::easeInOut,
            .edgePadding = 0.15,
            .minTimeBetweenZooms = 0.5,
            .useInteractionClassification = classify,
            .includeDwellZooms = false,
            .edgeSnapRatio = 0.15,
            .zoomOutFreeze = true};
}

// Clicks at the given times and places, each followed 10 ms later by the release sample.
CursorMetadata clicksAt(std::vector<std::pair<double, Point>> clicks) {
    CursorMetadata track;
    track.frames.push_back(cursorFrame(0, 960, 540));
    for (const auto& [t, p] : clicks) {
        track.frames.push_back(cursorFrame(t, p.x, p.y, true));
        track.frames.push_back(cursorFrame(t + 0.01, p.x, p.y));
    }
    return track;
}

const Rect kScreen{{0, 0}, {1920, 1080}};

TEST(AutoZoomServiceTest, ARegionPerKeptClickWithTheConfiguredShape) {
    const AutoZoomService service(exportConfiguration(false));
    const auto regions =
        service.generateZoomRegions(clicksAt({{1.0, {960, 540}}, {1.2, {100, 100}}}), kScreen);
    ASSERT_EQ(regions.size(), 1u);  // the second click falls inside the first region
    const ZoomRegion& r = regions[0];
    EXPECT_EQ(r.startTime, 1.0);
    EXPECT_DOUBLE_EQ(r.endTime, 3.3);  // 1.0 + 0.4 + 1.5 + 0.4
    EXPECT_EQ(r.targetCenter, (Point{0.5, 0.5}));
    EXPECT_EQ(r.zoomLevel, 2.0);
    EXPECT_EQ(r.zoomInDuration, 0.4);
    EXPECT_EQ(r.zoomOutDuration, 0.4);
    EXPECT_EQ(r.easing, EasingCurve::easeInOut);

    AutoZoomService spring(exportConfiguration(false));
    spring.configuration.easing = EasingCurve::spring;
    EXPECT_EQ(spring.generateZoomRegions(clicksAt({{1.0, {960, 540}}}), kScreen)[0].easing,
              EasingCurve::spring);
}

TEST(AutoZoomServiceTest, TheGapRuleCountsFromTheStartAndFromEachRegionsEnd) {
    AutoZoomService::Configuration configuration = exportConfiguration(false);
    configuration.zoomDuration = 0.5;
    configuration.holdDuration = 1.0;  // regions last exactly 2 s
    const AutoZoomService service(configuration);
    struct Case {
        std::vector<double> clicks;
        std::vector<double> starts;
    };
    const Case cases[] = {
        {{0.3}, {}},               // too soon after the start of the recording
        {{0.5}, {0.5}},            // exactly the gap after the start
        {{1.0, 3.5}, {1.0, 3.5}},  // exactly the gap after the first region's end (3.0)
        {{1.0, 3.49}, {1.0}},
        {{1.0, 2.0, 3.6, 4.0}, {1.0, 3.6}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<double, Point>> clicks;
        for (double t : c.clicks) clicks.push_back({t, Point{960, 540}});
        const auto regions = service.generateZoomRegions(clicksAt(clicks), kScreen);
        std::vector<double> starts;
        for (const ZoomRegion& r : regions) starts.push_back(r.startTime);
        EXPECT_EQ(starts, c.starts) << testing::PrintToString(c.clicks);
    }
    EXPECT_TRUE(service.generateZoomRegions(CursorMetadata{}, kScreen).empty());
}

TEST(AutoZoomServiceTest, CentresAreNormalisedToTheBoundsAndKeptOffTheEdges) {
    struct Case {
        Point click;
        Rect bounds;
        double padding;
        Point centre;
    };
    const Rect secondDisplay{{1920, -200}, {1280, 800}};
    const Case cases[] = {
        {{0, 1080}, kScreen, 0.15, {0.15, 0.85}},  // top-left corner (y grows upwards)
        {{0, 0}, kScreen, 0.15, {0.15, 0.15}},     // bottom-left: y is not flipped
        {{1920, 540}, kScreen, 0.15, {0.85, 0.5}},
        {{480, 270}, kScreen, 0.15, {0.25, 0.25}},
        {{480, 270}, kScreen, 0, {0.25, 0.25}},
        {{2560, 200}, secondDisplay, 0.15, {0.5, 0.5}},
        {{960, 540}, kScreen, 0.7, {0.7, 0.7}},  // padding above 0.5: the padding itself
        // A rectangle given with negative sides spans from its far corner: the same screen.
        {{480, 270}, {{1920, 1080}, {-1920, -1080}}, 0, {0.25, 0.25}},
        {{0, 1080}, {{1920, 0}, {-1920, 1080}}, 0.15, {0.15, 0.85}},
    };
    for (const Case& c : cases) {
        AutoZoomService::Configuration configuration = exportConfiguration(false);
        configuration.edgePadding = c.padding;
        const auto regions =
            AutoZoomService(configuration).generateZoomRegions(clicksAt({{1, c.click}}), c.bounds);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_DOUBLE_EQ(regions[0].targetCenter.x, c.centre.x) << c.click.x << "," << c.click.y;
        EXPECT_DOUBLE_EQ(regions[0].targetCenter.y, c.centre.y) << c.click.x << "," << c.click.y;
    }
}

// Two monitors side by side, top edges aligned, in global points (origin at the bottom left of
// the primary): the 1920 × 1080 primary and the 1280 × 720 monitor to its right.
const Rect kPrimaryMonitor{{0, 0}, {1920, 1080}};
const Rect kSecondMonitor{{1920, 360}, {1280, 720}};

TEST(AutoZoomServiceTest, ClicksOutsideTheRecordedAreaMakeNoRegion) {
    struct Case {
        const char* what;
        Rect bounds;
        Point click;
        std::optional<Point> centre;  // none: no region
    };
    const Rect crop{{100, 100}, {640, 360}};
    const Case cases[] = {
        {"on the primary, recording the second", kSecondMonitor, {960, 540}, std::nullopt},
        {"just left of the second", kSecondMonitor, {1919.5, 700}, std::nullopt},
        {"just right of the second", kSecondMonitor, {3200.5, 700}, std::nullopt},
        {"above the second", kSecondMonitor, {2560, 1080.5}, std::nullopt},
        {"below the second", kSecondMonitor, {2560, 359}, std::nullopt},
        {"on the second's left edge", kSecondMonitor, {1920, 720}, Point{0.15, 0.5}},
        {"on the second's top-right corner", kSecondMonitor, {3200, 1080}, Point{0.85, 0.85}},
        {"on the second's bottom edge", kSecondMonitor, {2560, 360}, Point{0.5, 0.15}},
        {"inside the second near its edge", kSecondMonitor, {1950, 400}, Point{0.15, 0.15}},
        {"inside the second", kSecondMonitor, {2240, 540}, Point{0.25, 0.25}},
        {"on the second, recording the primary", kPrimaryMonitor, {2560, 700}, std::nullopt},
        {"on the primary's right edge", kPrimaryMonitor, {1920, 540}, Point{0.85, 0.5}},
        {"beside an area's crop", crop, {99, 200}, std::nullopt},
        {"above an area's crop", crop, {400, 461}, std::nullopt},
        {"on an area's crop edge", crop, {100, 280}, Point{0.15, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto regions =
            AutoZoomService(exportConfiguration(true)).generateZoomRegions(clicksAt({{8.83, c.click}}), c.bounds);
        if (!c.centre) {
            EXPECT_TRUE(regions.empty());
            continue;
        }
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_DOUBLE_EQ(regions[0].targetCenter.x, c.centre->x);
        EXPECT_DOUBLE_EQ(regions[0].targetCenter.y, c.centre->y);
    }

    // A click outside takes no time from the next one: the click inside 0.2 s later still
    // gets its region, as if the outside click had not been.
    const auto regions = AutoZoomService(exportConfiguration(false))
                             .generateZoomRegions(clicksAt({{2.0, {960, 540}}, {2.2, {2560, 720}}}), kSecondMonitor);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].startTime, 2.2);
    EXPECT_EQ(regions[0].targetCenter, (Point{0.5, 0.5}));
}

TEST(AutoZoomServiceTest, BoundsWithoutAreaGiveAMiddleCentreAndAWritableRegion) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Rect degenerate[] = {
        {{0, 0}, {0, 1080}},   {{0, 0}, {1920, 0}},   {{0, 0}, {0, 0}},         {{0, 0}, {-0.0, 1080}},
        {{0, 0}, {nan, 1080}}, {{0, 0}, {inf, 1080}}, {{nan, 0}, {1920, 1080}}, {{0, 0}, {-inf, 1080}},
    };
    for (const Rect& bounds : degenerate) {
        SCOPED_TRACE(testing::Message()
                     << bounds.origin.x << " " << bounds.size.width << "x" << bounds.size.height);
        const auto regions =
            AutoZoomService(exportConfiguration(true)).generateZoomRegions(clicksAt({{1, {0, 0}}}), bounds);
        ASSERT_EQ(regions.size(), 1u);
        const Point c = regions[0].targetCenter;
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
        const bool widthUsable =
            bounds.size.width > 0 && std::isfinite(bounds.size.width) && std::isfinite(bounds.origin.x);
        const bool heightUsable = bounds.size.height > 0;
        EXPECT_DOUBLE_EQ(c.x, widthUsable ? 0.15 : 0.5);
        EXPECT_DOUBLE_EQ(c.y, heightUsable ? 0.15 : 0.5);
        EXPECT_NO_THROW(json::write(json::toJson(regions[0])));  // a project holding it can be saved
    }
}

TEST(AutoZoomServiceTest, ClassificationAdjustsLevelAndHold) {
    // A click at 1 s at (500, 500) followed by six samples over 0.4 s ending at (dx, dy) away.
    auto track = [](double dx, double dy, bool iBeam) {
        CursorMetadata t;
        t.frames = {cursorFrame(0, 500, 500), cursorFrame(1, 500, 500, true)};
        for (int i = 1; i <= 6; ++i) {
            t.frames.push_back(cursorFrame(1 + 0.4 * i / 6, 500 + dx * i / 6, 500 + dy * i / 6, false,
                                           iBeam && i == 3 ? CursorType::iBeam : CursorType::arrow));
        }
        return t;
    };
    struct Case {
        const char* name;
        CursorMetadata metadata;
        double hold, level;
    };
    const Case cases[] = {
        {"simple click", track(5, 5, false), 1, 1},
        {"text selection", track(200, 0, false), 1.5, 0.85},
        {"drop-down browse", track(0, -200, false), 2, 0.9},
        {"text-field focus", track(0, 0, true), 1.8, 1.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool classify : {true, false}) {
            const auto regions =
                AutoZoomService(exportConfiguration(classify)).generateZoomRegions(c.metadata, kScreen);
            ASSERT_EQ(regions.size(), 1u);
            const double hold = classify ? 1.5 * c.hold : 1.5;
            EXPECT_DOUBLE_EQ(regions[0].zoomLevel, classify ? 2.0 * c.level : 2.0);
            EXPECT_DOUBLE_EQ(regions[0].endTime, 1 + (0.4 + (hold + 0.4)));
        }
    }
}

TEST(AutoZoomServiceTest, ADoubleClickMakesOneRegionAndRapidSeriesAddNone) {
    // Two clicks 0.2 s and 10 points apart: the first is a double click, the second lies
    // inside its region.
    const auto pair = clicksAt({{1.0, {500, 500}}, {1.2, {510, 500}}});
    const auto regions = AutoZoomService(exportConfiguration(true)).generateZoomRegions(pair, kScreen);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_DOUBLE_EQ(regions[0].zoomLevel, 2.0 * 1.1);
    EXPECT_DOUBLE_EQ(regions[0].endTime, 1.0 + (0.4 + (1.5 * 1.2 + 0.4)));

    // With no gap required, a triple click still makes no region for its second click (a
    // double click 0.2 s after the previous click); the last click has no follower and counts.
    AutoZoomService::Configuration configuration = exportConfiguration(true);
    configuration.minTimeBetweenZooms = -100;
    const auto triple = clicksAt({{1.0, {500, 500}}, {1.2, {505, 500}}, {1.4, {510, 500}}});
    EXPECT_EQ(AutoZoomService(configuration).generateZoomRegions(triple, kScreen).size(), 2u);
    // Without classification the rapid-series rule does not apply.
    configuration.useInteractionClassification = false;
    EXPECT_EQ(AutoZoomService(configuration).generateZoomRegions(triple, kScreen).size(), 3u);
}

TEST(AutoZoomServiceTest, EveryRegionHasAFreshIdentifier) {
    AutoZoomService::Configuration configuration = exportConfiguration(false);
    configuration.minTimeBetweenZooms = 0;
    const CursorMetadata track = clicksAt({{1, {1, 1}}, {5, {2, 2}}, {9, {3, 3}}});
    std::set<std::string> ids;
    for (int run = 0; run < 2; ++run) {
        for (const ZoomRegion& r : AutoZoomService(configuration).generateZoomRegions(track, kScreen)) {
            ids.insert(r.id.string());
        }
    }
    EXPECT_EQ(ids.size(), 6u);
}

TEST(AutoZoomServiceTest, ClicksAtANonFiniteTimeAreSkipped) {
    CursorMetadata track = clicksAt({{1, {10, 10}}, {8, {20, 20}}});
    track.frames[3].timestamp = std::numeric_limits<double>::infinity();
    const auto regions = AutoZoomService(exportConfiguration(true)).generateZoomRegions(track, kScreen);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].startTime, 1);
}

}  // namespace
}  // namespace vistrel
