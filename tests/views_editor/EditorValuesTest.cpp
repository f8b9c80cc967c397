#include <gtest/gtest.h>

#include <numbers>
#include <tuple>

#include "core/rendering/CameraTransform.h"
#include "views/editor/EditorValues.h"

namespace vistrel::views::editor {
namespace {

VideoClip clip(std::string name, VideoClip::TrackType type, double duration) {
    VideoClip c = VideoClip::screenRecording(std::move(name), std::nullopt, duration);
    c.type = type;
    return c;
}

ZoomRegion region(double start, double end) {
    ZoomRegion r;
    r.startTime = start;
    r.endTime = end;
    return r;
}

CameraKeyframe keyframe(double time, double scale, Point center, EasingCurve easing = EasingCurve::linear) {
    CameraKeyframe k;
    k.time = time;
    k.scale = scale;
    k.center = center;
    k.easing = easing;
    return k;
}

TEST(EditorValues, DerivedFromTheProject) {
    OrvaneProject project;
    EXPECT_FALSE(totalDuration(project));
    EXPECT_EQ(timelineDuration(project), 60);
    EXPECT_EQ(screenClipName(project), "Screen");
    EXPECT_EQ(webcamClipName(project), "Webcam");

    project.clips = {clip("Cam", VideoClip::TrackType::webcam, 12),
                     clip("First", VideoClip::TrackType::screen, 99),
                     clip("Second", VideoClip::TrackType::screen, 5)};
    EXPECT_EQ(totalDuration(project), 12);  // the first clip, whatever its kind
    EXPECT_EQ(screenClipName(project), "First");
    EXPECT_EQ(webcamClipName(project), "Cam");

    AudioTrack mic, system, imported;
    mic.name = "Mic";
    mic.type = AudioTrack::TrackType::microphone;
    system.name = "System";
    system.type = AudioTrack::TrackType::systemAudio;
    imported.name = "Music";
    imported.type = AudioTrack::TrackType::imported;
    project.audioTracks = {mic, system, imported};
    const auto info = audioTrackInfo(project);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].type, "mic");
    EXPECT_EQ(info[1].type, "system");
    EXPECT_EQ(info[2].type, "imported");
    EXPECT_EQ(info[1].name, "System");
}

TEST(EditorValues, TransportAndTimelineZoom) {
    EXPECT_EQ(skipBack(4), 0);
    EXPECT_EQ(skipBack(14), 4);
    double t = 0;
    for (double expected : {10.0, 12.0, 12.0}) EXPECT_EQ(t = skipForward(t, 12), expected);
    EXPECT_EQ(skipForward(55, std::nullopt), 65);  // no clip: no upper bound
    EXPECT_EQ(zoomOut(0.5), 0.5);
    EXPECT_EQ(zoomIn(4), 4);
    EXPECT_EQ(zoomIn(1), 1.25);
    EXPECT_EQ(zoomPercentText(0.5), "50%");
    EXPECT_EQ(zoomPercentText(1.25), "125%");
    EXPECT_EQ(zoomPercentText(4), "400%");
}

TEST(EditorValues, InspectorShowsTheSelectedRegionThenKeyframeThenOverview) {
    OrvaneProject project;
    project.zoomRegions = {region(1, 2), region(3, 4)};
    project.cameraKeyframes = {keyframe(0, 1, {0.5, 0.5}), keyframe(2, 1, {0.5, 0.5})};
    using Kind = InspectorSection::Kind;
    const Uuid second = project.zoomRegions[1].id;
    EXPECT_EQ(inspectorSection(project, second, 0), (InspectorSection{Kind::regionEditor, 1}));
    EXPECT_EQ(inspectorSection(project, Uuid::random(), 1), (InspectorSection{Kind::keyframeEditor, 1}));
    EXPECT_EQ(inspectorSection(project, Uuid::random(), 2), (InspectorSection{Kind::overview, 0}));
    EXPECT_EQ(inspectorSection(project, std::nullopt, -1), (InspectorSection{Kind::overview, 0}));
    EXPECT_EQ(inspectorSection(project, std::nullopt, std::nullopt), (InspectorSection{Kind::overview, 0}));
}

TEST(EditorValues, AddedRegionsAreTwoSecondsWhereThereIsRoomAndNeverEmpty) {
    OrvaneProject empty;  // duration 0: the timeline counts as 60 s
    struct Case {
        double duration, playhead, start, end;
    };
    const Case cases[] = {
        {0, 10, 10, 12},
        {0, 59, 59, 60},
        {10, 9, 9, 10},
        {10, 3, 3, 5},
        // At or past the end the region spans the last half second instead of nothing.
        {10, 10, 9.5, 10},
        {10, 25, 9.5, 10},
        {0, 70, 59.5, 60},
        {0.3, 1, 0, 0.3},
    };
    for (const Case& c : cases) {
        OrvaneProject project;
        if (c.duration > 0) project.clips = {clip("Screen", VideoClip::TrackType::screen, c.duration)};
        project.settings.autoZoomLevel = 1.8;
        project.settings.autoZoomEasing = EasingCurve::spring;
        const ZoomRegion r = zoomRegionAt(project, c.playhead);
        EXPECT_DOUBLE_EQ(r.startTime, c.start) << c.duration << " at " << c.playhead;
        EXPECT_DOUBLE_EQ(r.endTime, c.end) << c.duration << " at " << c.playhead;
        EXPECT_GT(r.endTime, r.startTime);
        EXPECT_EQ(r.zoomLevel, 1.8);
        EXPECT_EQ(r.easing, EasingCurve::spring);
        EXPECT_EQ(r.zoomInDuration, 0.3);
        EXPECT_EQ(r.targetCenter.x, 0.5);
    }
}

TEST(EditorValues, AddingSortsStablyAndReturnsTheNewRegion) {
    OrvaneProject project;
    project.zoomRegions = {region(5, 6), region(1, 2)};
    const Uuid existingAtFive = project.zoomRegions[0].id;
    const Uuid added = addZoomRegion(project, 5);
    ASSERT_EQ(project.zoomRegions.size(), 3u);
    EXPECT_EQ(project.zoomRegions[0].startTime, 1);
    EXPECT_EQ(project.zoomRegions[1].id, existingAtFive);  // equal starts keep their order
    EXPECT_EQ(project.zoomRegions[2].id, added);

    project.cameraKeyframes = {keyframe(1, 1, {0.5, 0.5}), keyframe(3, 1, {0.5, 0.5})};
    addKeyframe(project, 2);
    ASSERT_EQ(project.cameraKeyframes.size(), 3u);
    EXPECT_EQ(project.cameraKeyframes[1].time, 2);
    EXPECT_EQ(project.cameraKeyframes[1].scale, 1);
    EXPECT_EQ(project.cameraKeyframes[1].easing, EasingCurve::easeInOut);
}

TEST(EditorValues, InspectorReadOuts) {
    // One of a thing is singular; none and more are plural.
    const std::tuple<std::size_t, const char*, const char*> counts[] = {{0, "0 regions", "0 keyframes"},
                                                                        {1, "1 region", "1 keyframe"},
                                                                        {2, "2 regions", "2 keyframes"},
                                                                        {11, "11 regions", "11 keyframes"},
                                                                        {21, "21 regions", "21 keyframes"}};
    for (const auto& [count, regions, keyframes] : counts) {
        EXPECT_EQ(regionCountText(count), regions);
        EXPECT_EQ(keyframeCountText(count), keyframes);
    }
    EXPECT_EQ(keyframeHeading(2), "KEYFRAME 3");
    EXPECT_EQ(secondsText(5.5 - 3), "2.50s");
    EXPECT_EQ(decimalText(0.4), "0.40");
    EXPECT_EQ(formatValue("%.1fx", 1.5), "1.5x");
    EXPECT_EQ(formatValue("%.2fs", 0.3), "0.30s");
    const std::pair<EasingCurve, const char*> names[] = {{EasingCurve::linear, "Linear"},
                                                         {EasingCurve::easeIn, "Ease In"},
                                                         {EasingCurve::easeOut, "Ease Out"},
                                                         {EasingCurve::easeInOut, "Ease In Out"},
                                                         {EasingCurve::spring, "Spring"}};
    for (const auto& [curve, name] : names) EXPECT_EQ(easingName(curve), name);
}

TEST(EditorValues, CameraFollowsTheKeyframesWithTheEarlierOnesEasing) {
    const auto none = interpolateCameraTransform({}, 3);
    EXPECT_EQ(none.scale, 1);
    EXPECT_EQ(none.center.x, 0.5);

    const std::vector<CameraKeyframe> one{keyframe(2, 2, {0.3, 0.4})};
    for (double t : {0.0, 2.0, 5.0}) {
        const auto [scale, center] = cameraReadout(interpolateCameraTransform(one, t));
        EXPECT_EQ(scale, "Scale: 2.00x");
        EXPECT_EQ(center, "Center: (0.30, 0.40)");
    }

    const std::vector<CameraKeyframe> two{keyframe(0, 1, {0.5, 0.5}), keyframe(4, 2, {0.7, 0.3})};
    EXPECT_EQ(cameraReadout(interpolateCameraTransform(two, 1)).first, "Scale: 1.25x");
    EXPECT_EQ(cameraReadout(interpolateCameraTransform(two, 1)).second, "Center: (0.55, 0.45)");
    for (double t : {4.0, 10.0}) {
        EXPECT_EQ(cameraReadout(interpolateCameraTransform(two, t)).first, "Scale: 2.00x");
        EXPECT_EQ(cameraReadout(interpolateCameraTransform(two, t)).second, "Center: (0.70, 0.30)");
    }

    // Halfway, each easing of the earlier keyframe shapes the blend; the later one's has no effect.
    const std::pair<EasingCurve, double> halfway[] = {{EasingCurve::linear, 0.5},
                                                      {EasingCurve::easeIn, 0.25},
                                                      {EasingCurve::easeOut, 0.75},
                                                      {EasingCurve::easeInOut, 0.5},
                                                      {EasingCurve::spring, apply(EasingCurve::spring, 0.5)}};
    for (const auto& [easing, eased] : halfway) {
        const std::vector<CameraKeyframe> pair{keyframe(0, 1, {0, 0}, easing),
                                               keyframe(2, 3, {1, 1}, EasingCurve::easeIn)};
        const auto camera = interpolateCameraTransform(pair, 1);
        EXPECT_NEAR(camera.scale, 1 + 2 * eased, 1e-6) << rawValue(easing);
        EXPECT_NEAR(camera.center.x, eased, 1e-12) << rawValue(easing);
    }
    // The spring overshoots: nothing clamps it.
    const std::vector<CameraKeyframe> spring{keyframe(0, 1, {0, 0}, EasingCurve::spring),
                                             keyframe(1, 2, {1, 1})};
    bool overshoots = false;
    for (double t = 0.05; t < 1; t += 0.05) overshoots |= interpolateCameraTransform(spring, t).scale > 2;
    EXPECT_TRUE(overshoots);
    // Two keyframes at one time: the first of them applies there.
    const std::vector<CameraKeyframe> same{keyframe(2, 1.5, {0.1, 0.1}), keyframe(2, 3, {0.9, 0.9})};
    EXPECT_FLOAT_EQ(interpolateCameraTransform(same, 2).scale, 1.5f);
}

TEST(CameraTransform, MatrixIsTranslationRotationScaleInColumns) {
    const auto identity = rendering::CameraTransform{}.matrix();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(identity[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    const rendering::CameraTransform turned{{0.75, 0.25}, 2, static_cast<float>(std::numbers::pi / 2)};
    const float expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 0.5, -0.5, 0, 1};
    const auto m = turned.matrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
}

}  // namespace
}  // namespace vistrel::views::editor
