#include "cutlane/model/adjust/video/AdjustCorners.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<AdjustCorners>& AdjustCorners::descriptor() {
    using T = AdjustCorners;
    static const auto table = xml::describe<T>(
        xml::shared::origin(&T::botLeft, "botLeft"), xml::shared::origin(&T::topLeft, "topLeft"),
        xml::shared::origin(&T::topRight, "topRight"), xml::shared::origin(&T::botRight, "botRight"),
        xml::shared::enabled(&T::enabled), xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane
