#include "cutlane/model/HiddenClipMarker.h"

#include "cutlane/xml/Element.h"

namespace cutlane {

const xml::Descriptor<HiddenClipMarker>& HiddenClipMarker::descriptor() {
    static const auto table = xml::describe<HiddenClipMarker>();
    return table;
}

}  // namespace cutlane
