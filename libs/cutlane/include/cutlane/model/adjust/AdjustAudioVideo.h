#pragma once

// The adjustments that elements with picture and sound ("asset-clip", "clip", "ref-clip", "sync-clip")
// embed as their `adjust` group: the video adjustments, then volume and pan, in the order of Apple's
// DTDs (the cinematic adjustment before the colour conform, as in the video group).

#include <optional>

#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/model/adjust/audio/AdjustPanner.h"
#include "cutlane/model/adjust/audio/AdjustVolume.h"
#include "cutlane/xml/Element.h"

namespace cutlane {

struct AdjustAudioVideo {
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
    std::optional<AdjustVolume> volume{};
    std::optional<AdjustPanner> panner{};

    CUTLANE_GROUP(AdjustAudioVideo)
};

}  // namespace cutlane
