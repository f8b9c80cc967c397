#include "cutlane/model/CollectionFolder.h"

#include "cutlane/xml/SharedFields.h"

namespace cutlane {

const xml::Descriptor<KeywordCollection>& KeywordCollection::descriptor() {
    static const auto table =
        xml::describe<KeywordCollection>(xml::attribute(&KeywordCollection::name, "name").required());
    return table;
}

const xml::Descriptor<CollectionFolder>& CollectionFolder::descriptor() {
    using T = CollectionFolder;
    static const auto table = xml::describe<T>(xml::attribute(&T::name, "name").required(),
                                               xml::children(&T::items, "items", ChildQuantity::unlimited()));
    return table;
}

CUTLANE_DEFINE_ITEMS(CollectionFolderItem)

CUTLANE_DEFINE_BOXED(CollectionFolder)

}  // namespace cutlane
