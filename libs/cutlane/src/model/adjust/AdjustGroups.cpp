// The three adjustment groups share their slots' rows: one slot has one element name and one version
// range in every group that has it.

#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/model/adjust/AdjustLiveDrawing.h"
#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/xml/SharedFields.h"

namespace cutlane {

namespace {

using Range = AvailabilityRange;
using V = FCPXMLVersion;

template <class G>
auto objectTrackerSlot() {
    return xml::child(&G::objectTracker, "objectTracker").versions(Range::from(V::v1_10));
}
template <class G>
auto transform360Slot() {
    return xml::child(&G::transform360, "transform360").versions(Range::from(V::v1_7));
}
template <class G>
auto reorientSlot() {
    return xml::child(&G::reorient, "reorient").versions(Range::from(V::v1_7));
}
template <class G>
auto orientationSlot() {
    return xml::child(&G::orientation, "orientation").versions(Range::from(V::v1_7));
}
template <class G>
auto cinematicSlot() {
    return xml::child(&G::cinematic, "cinematic").versions(Range::from(V::v1_10));
}
template <class G>
auto colorConformSlot() {
    return xml::child(&G::colorConform, "colorConform").versions(Range::from(V::v1_11));
}
template <class G>
auto stereo3DSlot() {
    return xml::child(&G::stereo3D, "stereo3D").versions(Range::from(V::v1_13));
}

}  // namespace

const xml::Descriptor<AdjustVideo>& AdjustVideo::descriptor() {
    using G = AdjustVideo;
    static const auto table = xml::describe<G>(
        objectTrackerSlot<G>(), xml::child(&G::crop, "crop"), xml::child(&G::corners, "corners"),
        xml::child(&G::conform, "conform"), xml::child(&G::transform, "transform"),
        xml::child(&G::blend, "blend"), xml::child(&G::stabilization, "stabilization"),
        xml::child(&G::rollingShutter, "rollingShutter"), transform360Slot<G>(), reorientSlot<G>(),
        orientationSlot<G>(), cinematicSlot<G>(), colorConformSlot<G>(), stereo3DSlot<G>());
    return table;
}

const xml::Descriptor<AdjustAudioVideo>& AdjustAudioVideo::descriptor() {
    using G = AdjustAudioVideo;
    static const auto table = xml::describe<G>(
        objectTrackerSlot<G>(), xml::child(&G::crop, "crop"), xml::child(&G::corners, "corners"),
        xml::child(&G::conform, "conform"), xml::child(&G::transform, "transform"),
        xml::child(&G::blend, "blend"), xml::child(&G::stabilization, "stabilization"),
        xml::child(&G::rollingShutter, "rollingShutter"), transform360Slot<G>(), reorientSlot<G>(),
        orientationSlot<G>(), cinematicSlot<G>(), colorConformSlot<G>(), stereo3DSlot<G>(),
        xml::child(&G::volume, "volume"), xml::child(&G::panner, "panner"));
    return table;
}

const xml::Descriptor<AdjustLiveDrawing>& AdjustLiveDrawing::descriptor() {
    using G = AdjustLiveDrawing;
    static const auto table = xml::describe<G>(
        xml::child(&G::crop, "crop"), xml::child(&G::corners, "corners"), xml::child(&G::conform, "conform"),
        xml::child(&G::transform, "transform"), xml::child(&G::blend, "blend"), transform360Slot<G>(),
        colorConformSlot<G>(), stereo3DSlot<G>());
    return table;
}

}  // namespace cutlane
