#pragma once

// The reduced adjustment group of "live-drawing".

#include <optional>

#include "cutlane/model/adjust/video/AdjustBlend.h"
#include "cutlane/model/adjust/video/AdjustColorConform.h"
#include "cutlane/model/adjust/video/AdjustConform.h"
#include "cutlane/model/adjust/video/AdjustCorners.h"
#include "cutlane/model/adjust/video/AdjustCrop.h"
#include "cutlane/model/adjust/video/AdjustStereo3D.h"
#include "cutlane/model/adjust/video/AdjustTransform.h"
#include "cutlane/model/adjust/video/AdjustTransform360.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustLiveDrawing {
    std::optional<AdjustCrop> crop{};
    std::optional<AdjustCorners> corners{};
    std::optional<AdjustConform> conform{};
    std::optional<AdjustTransform> transform{};
    std::optional<AdjustBlend> blend{};
    std::optional<AdjustTransform360> transform360{};
    std::optional<AdjustColorConform> colorConform{};
    std::optional<AdjustStereo3D> stereo3D{};

    CUTLANE_GROUP(AdjustLiveDrawing)
};

}  // namespace cutlane
