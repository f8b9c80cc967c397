#include "core/editor/CameraKeyframe.h"
#include "core/editor/ZoomRegion.h"
#include "core/support/Json.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

ZoomRegion sampleRegion() {
    ZoomRegion region;
    region.id = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    region.startTime = 1.25;
    region.endTime = 4;
    region.targetCenter = {0.3, 0.7};
    region.zoomLevel = 1.5;
    region.zoomInDuration = 0.5;
    region.zoomOutDuration = 0.4;
    region.easing = EasingCurve::spring;
    return region;
}

std::string writeSorted(const json::Value& value) {
    return json::write(value, {.prettyPrinted = false, .sortedKeys = true});
}

TEST(ZoomRegionTest, JsonFormAndRoundTrip) {
    const ZoomRegion region = sampleRegion();
    const json::Value value = json::toJson(region);
    EXPECT_EQ(writeSorted(value),
              "{\"easing\":\"spring\",\"endTime\":4,\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\","
              "\"startTime\":1.25,\"targetCenter\":[0.3,0.7],\"zoomInDuration\":0.5,\"zoomLevel\":1.5,"
              "\"zoomOutDuration\":0.4}");

    const ZoomRegion back = json::asZoomRegion(json::parse(writeSorted(value)), "zoomRegions[0]");
    EXPECT_EQ(back.id.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(back.startTime, 1.25);
    EXPECT_EQ(back.endTime, 4);
    EXPECT_EQ(back.targetCenter, (Point{0.3, 0.7}));
    EXPECT_EQ(back.zoomLevel, 1.5);
    EXPECT_EQ(back.zoomInDuration, 0.5);
    EXPECT_EQ(back.zoomOutDuration, 0.4);
    EXPECT_EQ(back.easing, EasingCurve::spring);
}

TEST(ZoomRegionTest, EveryKeyIsRequiredAndValuesAreChecked) {
    const json::Value good = json::toJson(sampleRegion());
    for (const char* key : {"easing", "endTime", "id", "startTime", "targetCenter", "zoomInDuration",
                            "zoomLevel", "zoomOutDuration"}) {
        json::Value broken = good;
        broken.erase(key);
        EXPECT_THROW(json::asZoomRegion(broken, "zoomRegions[0]"), json::DecodingError) << key;
    }
    const std::pair<const char*, json::Value> badValues[] = {
        {"easing", "bounce"},
        {"id", "E621E1F8-C36C-495A-93FC"},
        {"targetCenter", json::Value::array({0.1, 0.2, 0.3})},
        {"zoomLevel", "1.5"},
    };
    for (const auto& [key, bad] : badValues) {
        json::Value broken = good;
        broken[key] = bad;
        EXPECT_THROW(json::asZoomRegion(broken, "zoomRegions[0]"), json::DecodingError) << key;
    }
    json::Value extra = good;
    extra["comment"] = "ignored";
    EXPECT_NO_THROW(json::asZoomRegion(extra, "zoomRegions[0]"));
}

TEST(ZoomRegionTest, RegionsWithEqualFieldsStillHaveDifferentIdentities) {
    ZoomRegion a;
    ZoomRegion b;
    b.startTime = a.startTime;
    EXPECT_NE(a.id, b.id);
}

TEST(CameraKeyframeTest, JsonFormRoundTripAndUnknownEasing) {
    CameraKeyframe keyframe;
    keyframe.time = 2.5;
    keyframe.center = {0.5, 0.25};
    keyframe.scale = 2;
    keyframe.rotation = -15;
    keyframe.easing = EasingCurve::spring;
    const json::Value value = json::toJson(keyframe);
    EXPECT_EQ(writeSorted(value), "{\"center\":[0.5,0.25],\"easing\":\"spring\",\"id\":\"" +
                                      keyframe.id.string() + "\",\"rotation\":-15,\"scale\":2,\"time\":2.5}");

    const CameraKeyframe back = json::asCameraKeyframe(json::parse(writeSorted(value)), "cameraKeyframes[0]");
    EXPECT_EQ(back.id, keyframe.id);
    EXPECT_EQ(back.time, 2.5);
    EXPECT_EQ(back.center, keyframe.center);
    EXPECT_EQ(back.scale, 2);
    EXPECT_EQ(back.rotation, -15);
    EXPECT_EQ(back.easing, EasingCurve::spring);

    json::Value broken = value;
    broken["easing"] = "easeInOutQuad";
    EXPECT_THROW(json::asCameraKeyframe(broken, "cameraKeyframes[0]"), json::DecodingError);
    broken = value;
    broken.erase("scale");
    EXPECT_THROW(json::asCameraKeyframe(broken, "cameraKeyframes[0]"), json::DecodingError);
}

}  // namespace
}  // namespace vistrel
