#include "cutlane/model/HiddenClipMarker.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<HiddenClipMarker>& HiddenClipMarker::descriptor() {
    static const auto table = xml::describe<HiddenClipMarker>();
    return table;
}

}  // namespace cutlane
