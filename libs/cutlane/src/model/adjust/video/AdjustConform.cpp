#include "cutlane/model/adjust/video/AdjustConform.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<AdjustConform>& AdjustConform::descriptor() {
    static const auto table =
        xml::describe<AdjustConform>(xml::shared::firstCase(&AdjustConform::type, "type", ConformType::fit));
    return table;
}

}  // namespace cutlane
