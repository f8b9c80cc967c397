#include "cutlane/model/Locator.h"

#include "cutlane/xml/Describe.h"

namespace cutlane {

const xml::Descriptor<Locator>& Locator::descriptor() {
    static const auto table = xml::describe<Locator>(xml::attribute(&Locator::id, "id").required(),
                                                     xml::attribute(&Locator::url, "url").required(),
                                                     xml::child(&Locator::bookmark, "bookmark"));
    return table;
}

}  // namespace cutlane
