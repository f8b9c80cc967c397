#include "core/editor/ProjectSettings.h"

#include "core/support/JsonValues.h"

namespace vistrel::json {

Value toJson(const ProjectSettings& s) {
    Value object = Value::object();
    object["autoZoomDuration"] = s.autoZoomDuration;
    object["autoZoomEasing"] = toJson(s.autoZoomEasing);
    object["autoZoomEnabled"] = s.autoZoomEnabled;
    object["autoZoomLevel"] = s.autoZoomLevel;
    object["backgroundBlur"] = s.backgroundBlur;
    object["backgroundColor"] = toJson(s.backgroundColor);
    object["clickAnimation"] = s.clickAnimation;
    object["cornerRadius"] = s.cornerRadius;
    object["cursorHighlight"] = s.cursorHighlight;
    object["cursorScale"] = s.cursorScale;
    object["cursorSmoothing"] = std::string(rawValue(s.cursorSmoothing));
    object["frameRate"] = s.frameRate;
    object["padding"] = s.padding;
    object["resolution"] = toJson(s.resolution);
    object["shadowEnabled"] = s.shadowEnabled;
    object["shadowParams"] = toJson(s.shadowParams);
    object["showCursor"] = s.showCursor;
    return object;
}

ProjectSettings asProjectSettings(const Value& value, const std::string& path) {
    ObjectReader r(value, path);
    ProjectSettings s;
    s.resolution = asSize(r.required("resolution"), r.pathOf("resolution"));
    s.frameRate = r.integer("frameRate");
    s.backgroundColor = asCodableColor(r.required("backgroundColor"), r.pathOf("backgroundColor"));
    s.backgroundBlur = r.number("backgroundBlur");
    s.padding = r.number("padding");
    s.showCursor = r.boolean("showCursor");
    s.cursorScale = r.number("cursorScale");
    s.cursorHighlight = r.boolean("cursorHighlight");
    s.clickAnimation = r.boolean("clickAnimation");
    s.cursorSmoothing = asRawValue(r.required("cursorSmoothing"), r.pathOf("cursorSmoothing"),
                                   cursorSmoothingLevelFromRawValue, "CursorSmoothingLevel");
    s.autoZoomEnabled = r.boolean("autoZoomEnabled");
    s.autoZoomLevel = r.number("autoZoomLevel");
    s.autoZoomEasing = asEasingCurve(r.required("autoZoomEasing"), r.pathOf("autoZoomEasing"));
    s.autoZoomDuration = r.number("autoZoomDuration");
    s.cornerRadius = r.number("cornerRadius");
    s.shadowEnabled = r.boolean("shadowEnabled");
    s.shadowParams = asDropShadowParams(r.required("shadowParams"), r.pathOf("shadowParams"));
    return s;
}

}  // namespace vistrel::json
