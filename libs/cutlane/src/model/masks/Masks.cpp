#include "cutlane/model/masks/FilterVideoMask.h"
#include "cutlane/model/masks/MaskIsolation.h"
#include "cutlane/model/masks/MaskShape.h"
#include "cutlane/xml/SharedFields.h"
#include "cutlane/xml/Describe.h"

namespace cutlane {

using xml::Output;
using Range = AvailabilityRange;

// Apple's DTD names the tracking-shape reference "tracking".
const xml::Descriptor<MaskShape>& MaskShape::descriptor() {
    using T = MaskShape;
    static const auto table = xml::describe<T>(
        xml::attribute(&T::name, "name"), xml::shared::enabled(&T::enabled),
        xml::shared::firstCase(&T::blendMode, "blendMode", MaskBlendMode::add, Output::always),
        xml::attribute(&T::trackingShape, "trackingShape")
            .xmlName("tracking")
            .versions(Range::from(FCPXMLVersion::v1_10)),
        xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<MaskIsolation>& MaskIsolation::descriptor() {
    using T = MaskIsolation;
    static const auto table =
        xml::describe<T>(xml::attribute(&T::name, "name"), xml::shared::enabled(&T::enabled),
                         xml::attribute(&T::blendMode, "blendMode")
                             .defaultValue(MaskBlendMode::multiply)
                             .output(Output::always),
                         xml::shared::firstCase(&T::type, "type", IsolationType::threeDee)
                             .versions(Range::from(FCPXMLVersion::v1_9)),
                         xml::child(&T::data, "data").required(),
                         xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<FilterVideoMask>& FilterVideoMask::descriptor() {
    using T = FilterVideoMask;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled), xml::shared::flag(&T::inverted, "inverted"),
                         xml::children(&T::masks, "masks", ChildQuantity::atLeast(1)),
                         xml::child(&T::innerCorrection, "innerCorrection").required(),
                         xml::child(&T::outerCorrection, "outerCorrection"));
    return table;
}

CUTLANE_DEFINE_ITEMS(FilterVideoMask::Mask)

}  // namespace cutlane
