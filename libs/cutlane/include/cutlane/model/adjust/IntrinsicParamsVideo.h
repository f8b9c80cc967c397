#pragma once

// What the video adjustment groups have in common, for code that works on any of them: every group
// (`AdjustVideo`, `AdjustAudioVideo`, `AdjustLiveDrawing`) has the core slots; the groups of clips and
// picture elements (not the live-drawing group) also have the intrinsic ones. Each is the group's own
// member; groups compare and hash by their slots.

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>

namespace cutlane {

struct AdjustBlend;
struct AdjustColorConform;
struct AdjustConform;
struct AdjustCorners;
struct AdjustCrop;
struct AdjustTransform;
struct AdjustTransform360;
struct AdjustStereo3D;
struct AdjustCinematic;
struct ObjectTracker;
struct AdjustOrientation;
struct AdjustReorient;
struct AdjustRollingShutter;
struct AdjustStabilization;

template <class G>
concept CoreParamsVideo = std::equality_comparable<G> && requires(G& group, const G& value) {
    { std::hash<G>{}(value) } -> std::convertible_to<std::size_t>;
    { group.blend } -> std::same_as<std::optional<AdjustBlend>&>;
    { group.colorConform } -> std::same_as<std::optional<AdjustColorConform>&>;
    { group.conform } -> std::same_as<std::optional<AdjustConform>&>;
    { group.corners } -> std::same_as<std::optional<AdjustCorners>&>;
    { group.crop } -> std::same_as<std::optional<AdjustCrop>&>;
    { group.transform } -> std::same_as<std::optional<AdjustTransform>&>;
    { group.transform360 } -> std::same_as<std::optional<AdjustTransform360>&>;
    { group.stereo3D } -> std::same_as<std::optional<AdjustStereo3D>&>;
};

template <class G>
concept IntrinsicParamsVideo = CoreParamsVideo<G> && requires(G& group) {
    { group.cinematic } -> std::same_as<std::optional<AdjustCinematic>&>;
    { group.objectTracker } -> std::same_as<std::optional<ObjectTracker>&>;
    { group.orientation } -> std::same_as<std::optional<AdjustOrientation>&>;
    { group.reorient } -> std::same_as<std::optional<AdjustReorient>&>;
    { group.rollingShutter } -> std::same_as<std::optional<AdjustRollingShutter>&>;
    { group.stabilization } -> std::same_as<std::optional<AdjustStabilization>&>;
};

}  // namespace cutlane
