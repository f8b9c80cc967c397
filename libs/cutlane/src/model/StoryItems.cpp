// The code of the story item enumerations (anchored, spine, clip, audition, sync-clip and angle
// items). They name the same clip types, so they are compiled together, in one file that includes
// every clip type's header; files that only hold such items need the clip types declared.

#include "cutlane/model/AnchorItem.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audio.h"
#include "cutlane/model/Audition.h"
#include "cutlane/model/AuditionItem.h"
#include "cutlane/model/Caption.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/ClipItem.h"
#include "cutlane/model/Gap.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/MCClip.h"
#include "cutlane/model/Multicam.h"
#include "cutlane/model/RefClip.h"
#include "cutlane/model/Spine.h"
#include "cutlane/model/SpineItem.h"
#include "cutlane/model/SyncClip.h"
#include "cutlane/model/SyncClipItem.h"
#include "cutlane/model/Title.h"
#include "cutlane/model/Transition.h"
#include "cutlane/model/Video.h"
#include "cutlane/xml/Describe.h"
#include "cutlane/xml/Mapping.h"

namespace cutlane {

CUTLANE_DEFINE_ITEMS(AnchorItem)
CUTLANE_DEFINE_ITEMS(SpineItem)
CUTLANE_DEFINE_ITEMS(ClipItem)
CUTLANE_DEFINE_ITEMS(AuditionItem)
CUTLANE_DEFINE_ITEMS(SyncClipItem)
CUTLANE_DEFINE_ITEMS(MCAngleItem)

// The row of every table that holds anchored items, compiled here once (declared in cutlane/xml/Describe.h).
template class xml::ChildrenRow<AnchorItem>;

}  // namespace cutlane
