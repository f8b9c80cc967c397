#include "cutlane/model/adjust/audio/AdjustHumReduction.h"

#include "cutlane/xml/Element.h"

namespace cutlane {

const xml::Descriptor<AdjustHumReduction>& AdjustHumReduction::descriptor() {
    static const auto table = xml::describe<AdjustHumReduction>(
        xml::attribute(&AdjustHumReduction::frequency, "frequency").required());
    return table;
}

}  // namespace cutlane
