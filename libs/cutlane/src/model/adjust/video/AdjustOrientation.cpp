#include "cutlane/model/adjust/video/AdjustOrientation.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using xml::shared::zero;
using Range = AvailabilityRange;

const xml::Descriptor<AdjustOrientation>& AdjustOrientation::descriptor() {
    using T = AdjustOrientation;
    static const auto table = xml::describe<T>(
        zero(&T::tilt, "tilt"), zero(&T::pan, "pan"), zero(&T::roll, "roll"),
        xml::attribute(&T::fieldOfView, "fieldOfView"),
        xml::shared::firstCase(&T::mapping, "mapping", Mapping::normal)
            .versions(Range::from(FCPXMLVersion::v1_9)),
        xml::shared::enabled(&T::enabled), xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<AdjustReorient>& AdjustReorient::descriptor() {
    using T = AdjustReorient;
    static const auto table =
        xml::describe<T>(zero(&T::tilt, "tilt"), zero(&T::pan, "pan"), zero(&T::roll, "roll"),
                         zero(&T::convergence, "convergence"), xml::shared::enabled(&T::enabled),
                         xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane
