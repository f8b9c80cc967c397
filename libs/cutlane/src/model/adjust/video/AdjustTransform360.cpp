#include "cutlane/model/adjust/video/AdjustTransform360.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using Range = AvailabilityRange;
using xml::shared::zero;

const xml::Descriptor<AdjustTransform360>& AdjustTransform360::descriptor() {
    using T = AdjustTransform360;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::coordinates, "coordinates").required(), zero(&T::latitude, "latitude"),
        zero(&T::longitude, "longitude"), xml::attribute(&T::distance, "distance"),
        zero(&T::xPosition, "xPosition"), zero(&T::yPosition, "yPosition"),
        xml::attribute(&T::zPosition, "zPosition"), zero(&T::xOrientation, "xOrientation"),
        zero(&T::yOrientation, "yOrientation"), zero(&T::zOrientation, "zOrientation"),
        xml::shared::enabled(&T::autoOrient, "autoOrient"), zero(&T::convergence, "convergence"),
        xml::attribute(&T::interaxial, "interaxial"),
        xml::attribute(&T::scale, "scale")
            .defaultValue(Point2D::ones)
            .versions(Range::from(FCPXMLVersion::v1_9)),
        xml::shared::enabled(&T::enabled), xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane
