#include "cutlane/model/Effect.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Effect>& Effect::descriptor() {
    static const auto table = xml::describe<Effect>(
        xml::attribute(&Effect::id, "id").required(), xml::attribute(&Effect::name, "name"),
        xml::attribute(&Effect::uid, "uid").required(), xml::attribute(&Effect::src, "src"));
    return table;
}

}  // namespace cutlane
