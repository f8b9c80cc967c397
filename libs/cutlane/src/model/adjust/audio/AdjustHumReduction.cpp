#include "cutlane/model/adjust/audio/AdjustHumReduction.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<AdjustHumReduction>& AdjustHumReduction::descriptor() {
    static const auto table = xml::describe<AdjustHumReduction>(
        xml::attribute(&AdjustHumReduction::frequency, "frequency").required());
    return table;
}

}  // namespace cutlane
