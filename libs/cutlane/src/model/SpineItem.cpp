#include "cutlane/model/SpineItem.h"

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/ClipItem.h"
#include "cutlane/model/ItemConversion.h"
#include "cutlane/model/Multicam.h"

namespace cutlane {

std::optional<SpineItem> SpineItem::from(const AnchorItem& item) { return convertItem<SpineItem>(item); }

std::optional<SpineItem> SpineItem::from(const ClipItem& item) { return convertItem<SpineItem>(item); }

std::optional<SpineItem> SpineItem::from(const MCAngleItem& item) { return convertItem<SpineItem>(item); }

}  // namespace cutlane
