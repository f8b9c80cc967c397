#pragma once

// The video adjustments that picture-only elements ("video", "title", "mc-source") embed as their
// `adjust` group: each slot holds at most one adjustment, written as a child of the embedding element
// at the group's place, in this order, in the versions whose DTDs have it.

#include <optional>

#include "cutlane/model/adjust/video/AdjustBlend.h"
#include "cutlane/model/adjust/video/AdjustColorConform.h"
#include "cutlane/model/adjust/video/AdjustConform.h"
#include "cutlane/model/adjust/video/AdjustCorners.h"
#include "cutlane/model/adjust/video/AdjustCrop.h"
#include "cutlane/model/adjust/video/AdjustOrientation.h"
#include "cutlane/model/adjust/video/AdjustStabilization.h"
#include "cutlane/model/adjust/video/AdjustStereo3D.h"
#include "cutlane/model/adjust/video/AdjustTransform.h"
#include "cutlane/model/adjust/video/AdjustTransform360.h"
#include "cutlane/model/adjust/video/ObjectTracker.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustVideo {
    std::optional<ObjectTracker> objectTracker{};
    std::optional<AdjustCrop> crop{};
    std::optional<AdjustCorners> corners{};
    std::optional<AdjustConform> conform{};
    std::optional<AdjustTransform> transform{};
    std::optional<AdjustBlend> blend{};
    std::optional<AdjustStabilization> stabilization{};
    std::optional<AdjustRollingShutter> rollingShutter{};
    std::optional<AdjustTransform360> transform360{};
    std::optional<AdjustReorient> reorient{};
    std::optional<AdjustOrientation> orientation{};
    std::optional<AdjustCinematic> cinematic{};
    std::optional<AdjustColorConform> colorConform{};
    std::optional<AdjustStereo3D> stereo3D{};

    CUTLANE_GROUP(AdjustVideo)
};

}  // namespace cutlane
