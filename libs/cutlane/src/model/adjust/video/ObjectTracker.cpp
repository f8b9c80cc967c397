#include "cutlane/model/adjust/video/ObjectTracker.h"

#include <span>

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<TrackingShape>& TrackingShape::descriptor() {
    static const auto table = xml::describe<TrackingShape>(
        xml::attribute(&TrackingShape::id, "id").required(), xml::attribute(&TrackingShape::name, "name"),
        xml::shared::flag(&TrackingShape::offsetEnabled, "offsetEnabled"),
        xml::shared::firstCase(&TrackingShape::analysisMethod, "analysisMethod", AnalysisMethod::automatic),
        xml::attribute(&TrackingShape::dataLocator, "dataLocator"));
    return table;
}

const xml::Descriptor<ObjectTracker>& ObjectTracker::descriptor() {
    static const auto table = xml::describe<ObjectTracker>(
        xml::children(&ObjectTracker::trackingShapes, "trackingShapes", ChildQuantity::atLeast(1)));
    return table;
}

ObjectTracker ObjectTracker::of(std::vector<TrackingShape> shapes) {
    xml::check(std::span<const TrackingShape>(shapes),
               [](xml::Check<TrackingShape>& c) { c.atLeast(1, "tracking-shape"); });
    return ObjectTracker{.trackingShapes = std::move(shapes)};
}

}  // namespace cutlane
