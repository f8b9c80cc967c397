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

// The row of every table that holds a conform rate, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildRow<ConformRate>;

}  // namespace cutlane
