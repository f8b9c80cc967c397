#pragma once

// The collections of an event: "keyword-collection" (a name) and "collection-folder", a named folder
// of keyword collections, smart collections and further folders, nested to any depth.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cutlane/model/smartcollection/SmartCollection.h"
#include "cutlane/xml/Box.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct KeywordCollection {
    std::optional<std::string> name{};

    CUTLANE_ELEMENT(KeywordCollection, "keyword-collection")
};

struct CollectionFolder;

// What a folder holds, read in the order folder, keyword collection, smart collection.
struct CollectionFolderItem : std::variant<Box<CollectionFolder>, KeywordCollection, SmartCollection> {
    using Variant = std::variant<Box<CollectionFolder>, KeywordCollection, SmartCollection>;
    using Variant::Variant;
    static constexpr std::string_view description = "%collection_folder";
    static constexpr std::array<std::size_t, 3> trialOrder{0, 1, 2};
    CUTLANE_ITEMS(CollectionFolderItem)
};

struct CollectionFolder {
    std::optional<std::string> name{};
    std::optional<std::vector<CollectionFolderItem>> items = std::vector<CollectionFolderItem>{};

    CUTLANE_ELEMENT(CollectionFolder, "collection-folder")
};

CUTLANE_BOXED(CollectionFolder)

}  // namespace cutlane
