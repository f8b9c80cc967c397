#include "cutlane/model/adjust/audio/AdjustNoiseReduction.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<AdjustNoiseReduction>& AdjustNoiseReduction::descriptor() {
    static const auto table = xml::describe<AdjustNoiseReduction>(
        xml::attribute(&AdjustNoiseReduction::amount, "amount").required());
    return table;
}

}  // namespace cutlane
