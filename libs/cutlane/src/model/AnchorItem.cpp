#include "cutlane/model/AnchorItem.h"

#include "cutlane/model/ClipItem.h"
#include "cutlane/model/ItemConversion.h"
#include "cutlane/model/SpineItem.h"

namespace cutlane {

std::optional<AnchorItem> AnchorItem::from(const ClipItem& item) { return convertItem<AnchorItem>(item); }

std::optional<AnchorItem> AnchorItem::from(const SpineItem& item) { return convertItem<AnchorItem>(item); }

}  // namespace cutlane
