#include "cutlane/model/adjust/video/AdjustTransform.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using Range = AvailabilityRange;
using xml::shared::zero;

const xml::Descriptor<AdjustTransform>& AdjustTransform::descriptor() {
    using T = AdjustTransform;
    static const auto table = xml::describe<T>(
        xml::shared::origin(&T::position, "position"),
        xml::attribute(&T::scale, "scale").defaultValue(Point2D::ones), zero(&T::rotation, "rotation"),
        xml::shared::origin(&T::anchor, "anchor"),
        xml::attribute(&T::tracking, "tracking").versions(Range::from(FCPXMLVersion::v1_10)),
        xml::shared::enabled(&T::enabled), xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane
