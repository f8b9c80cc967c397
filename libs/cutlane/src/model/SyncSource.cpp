#include "cutlane/model/SyncSource.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<SyncSource>& SyncSource::descriptor() {
    static const auto table = xml::describe<SyncSource>(
        xml::attribute(&SyncSource::sourceID, "sourceID").required(),
        xml::children(&SyncSource::audioRoleSources, "audioRoleSources", ChildQuantity::unlimited()));
    return table;
}

}  // namespace cutlane
