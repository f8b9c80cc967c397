#include "cutlane/model/adjust/video/AdjustStabilization.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

using xml::Output;
using Range = AvailabilityRange;

const xml::Descriptor<AdjustRollingShutter>& AdjustRollingShutter::descriptor() {
    using T = AdjustRollingShutter;
    static const auto table = xml::describe<T>(xml::shared::enabledFrom1_10(&T::enabled),
                                               xml::shared::firstCase(&T::amount, "amount", Amount::none));
    return table;
}

const xml::Descriptor<AdjustStabilization>& AdjustStabilization::descriptor() {
    using T = AdjustStabilization;
    static const auto table = xml::describe<T>(
        xml::shared::enabledFrom1_10(&T::enabled),
        xml::shared::firstCase(&T::type, "type", StabilizationType::automatic, Output::always),
        xml::children(&T::params, "params", ChildQuantity::unlimited()));
    return table;
}

AvailabilityRange AdjustStabilization::available() const {
    return cutlane::available(xml::effective<&AdjustStabilization::type>(*this));
}

}  // namespace cutlane
