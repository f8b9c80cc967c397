#include "cutlane/model/ConformRate.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<ConformRate>& ConformRate::descriptor() {
    static const auto table = xml::describe<ConformRate>(
        xml::attribute(&ConformRate::scaleEnabled, "scaleEnabled").defaultValue(true),
        xml::attribute(&ConformRate::srcFrameRate, "srcFrameRate"),
        xml::attribute(&ConformRate::frameSampling, "frameSampling").defaultValue(FrameSampling::floor));
    return table;
}

}  // namespace cutlane
