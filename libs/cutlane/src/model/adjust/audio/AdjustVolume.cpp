#include "cutlane/model/adjust/audio/AdjustVolume.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<AdjustVolume>& AdjustVolume::descriptor() {
    static const auto table = xml::describe<AdjustVolume>(
        xml::attribute(&AdjustVolume::amount, "amount").defaultValue(Decibels{0}),
        xml::children(&AdjustVolume::params, "params", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane
