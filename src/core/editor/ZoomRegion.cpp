#include "core/editor/ZoomRegion.h"

#include "core/support/JsonValues.h"

namespace vistrel::json {

Value toJson(const ZoomRegion& region) {
    Value object = Value::object();
    object["easing"] = toJson(region.easing);
    object["endTime"] = region.endTime;
    object["id"] = toJson(region.id);
    object["startTime"] = region.startTime;
    object["targetCenter"] = toJson(region.targetCenter);
    object["zoomInDuration"] = region.zoomInDuration;
    object["zoomLevel"] = region.zoomLevel;
    object["zoomOutDuration"] = region.zoomOutDuration;
    return object;
}

ZoomRegion asZoomRegion(const Value& value, const std::string& path) {
    ObjectReader reader(value, path);
    ZoomRegion region;
    region.id = asUuid(reader.required("id"), reader.pathOf("id"));
    region.startTime = reader.number("startTime");
    region.endTime = reader.number("endTime");
    region.targetCenter = asPoint(reader.required("targetCenter"), reader.pathOf("targetCenter"));
    region.zoomLevel = reader.number("zoomLevel");
    region.zoomInDuration = reader.number("zoomInDuration");
    region.zoomOutDuration = reader.number("zoomOutDuration");
    region.easing = asEasingCurve(reader.required("easing"), reader.pathOf("easing"));
    return region;
}

}  // namespace vistrel::json
