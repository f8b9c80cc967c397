#include "cutlane/model/adjust/audio/AdjustLoudness.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<AdjustLoudness>& AdjustLoudness::descriptor() {
    static const auto table =
        xml::describe<AdjustLoudness>(xml::attribute(&AdjustLoudness::amount, "amount").required(),
                                      xml::attribute(&AdjustLoudness::uniformity, "uniformity").required());
    return table;
}

}  // namespace cutlane
