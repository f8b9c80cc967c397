#include "cutlane/model/ClipItem.h"

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/ItemConversion.h"
#include "cutlane/model/SpineItem.h"

namespace cutlane {

std::optional<ClipItem> ClipItem::from(const AnchorItem& item) { return convertItem<ClipItem>(item); }

std::optional<ClipItem> ClipItem::from(const SpineItem& item) { return convertItem<ClipItem>(item); }

}  // namespace cutlane
