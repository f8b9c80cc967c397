#include "cutlane/model/adjust/video/AdjustStereo3D.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using xml::shared::zero;

// Apple's DTD names the convergence angle "convergence".
const xml::Descriptor<AdjustStereo3D>& AdjustStereo3D::descriptor() {
    using T = AdjustStereo3D;
    static const auto table = xml::describe<T>(
        xml::shared::enabledAlways(&T::enabled),
        zero(&T::convergenceAngle, "convergenceAngle").xmlName("convergence"),
        xml::shared::enabled(&T::autoScale, "autoScale"), xml::shared::flag(&T::swapEyes, "swapEyes"),
        zero(&T::depth, "depth"), xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

const xml::Descriptor<AdjustCinematic>& AdjustCinematic::descriptor() {
    using T = AdjustCinematic;
    static const auto table =
        xml::describe<T>(xml::shared::enabled(&T::enabled), xml::attribute(&T::dataLocator, "dataLocator"),
                         xml::attribute(&T::aperture, "aperture"),
                         xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane
