#include "cutlane/model/Media.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Media>& Media::descriptor() {
    using T = Media;
    static const auto table =
        xml::describe<T>(xml::attribute(&T::id, "id").required(), xml::attribute(&T::name, "name"),
                         xml::attribute(&T::uid, "uid"), xml::attribute(&T::modDate, "modDate"));
    return table;
}

}  // namespace cutlane
