#pragma once

// Fully populated values of the video, effect, mask and library element types, every field set away from
// its default where the field allows it. Identifiers refer to "r2" (an effect), "r3" (a locator, from
// 1.10) and "t1" (the tracking shape of the tracker).

#include <vector>

#include "cutlane/model/CollectionFolder.h"
#include "cutlane/model/FilterVideo.h"
#include "cutlane/model/Library.h"
#include "cutlane/model/LiveDrawing.h"
#include "cutlane/model/VideoFilterItem.h"
#include "cutlane/model/adjust/AdjustAudioVideo.h"
#include "cutlane/model/adjust/AdjustLiveDrawing.h"
#include "cutlane/model/adjust/AdjustVideo.h"
#include "cutlane/model/masks/FilterVideoMask.h"
#include "cutlane/model/smartcollection/SmartCollection.h"

namespace cutlane::videotest::fixtures {

inline Keyframe keyframe() {
    return Keyframe{.time = Time(3, 2),
                    .value = "0.5 0.25",
                    .auxValue = "aux",
                    .interp = InterpolationType::easeIn,
                    .curve = CurveType::linear};
}

inline KeyframeAnimation animation() {
    return KeyframeAnimation{
        .keyframes = std::vector<Keyframe>{keyframe(), Keyframe{.time = Time(0, 1), .value = "1"}}};
}

inline Param param() {
    return Param{.name = "Amount",
                 .key = "9999/10003/1/100/101",
                 .value = "0.5",
                 .auxValue = "aux",
                 .enabled = false,
                 .fadeIn = FadeIn{.type = FadeType::linear, .duration = Time(1, 2)},
                 .fadeOut = FadeOut{.type = FadeType::easeInOut, .duration = Time(1, 4)},
                 .keyframeAnimation = animation(),
                 .params = std::vector<Param>{Param{.name = "Inner", .value = "1 2"}}};
}

inline std::vector<Param> params() { return {param(), Param{.name = "Second", .value = "2"}}; }

inline FilterVideo filterVideo() {
    return FilterVideo{.ref = "r2",
                       .name = "Colour",
                       .nameOverride = "My colour",
                       .enabled = false,
                       .infoAscCdl = InfoAscCdl{R"(slope="1 1 1" offset="0 0 0" power="1 1 1")"},
                       .data = std::vector<Data>{Data{.key = "effectConfig", .value = "QUJD&amp;RA=="}},
                       .params = params()};
}

inline TrackingShape trackingShape() {
    return TrackingShape{.id = "t1",
                         .name = "Face",
                         .offsetEnabled = true,
                         .analysisMethod = TrackingShape::AnalysisMethod::machineLearning,
                         .dataLocator = "r3"};
}

inline ObjectTracker objectTracker() { return ObjectTracker::of({trackingShape()}); }

inline AdjustTransform transform() {
    return AdjustTransform{.position = Point2D{10, -5.5},
                           .scale = Point2D{2, 0.5},
                           .rotation = 45,
                           .anchor = Point2D{1, 1},
                           .tracking = "t1",
                           .enabled = false,
                           .params = params()};
}

inline AdjustTransform360 transform360() {
    return AdjustTransform360{.coordinates = CoordinateType::cartesian,
                              .latitude = 1,
                              .longitude = 2,
                              .distance = 3,
                              .xPosition = 4,
                              .yPosition = 5,
                              .zPosition = 6,
                              .xOrientation = 7,
                              .yOrientation = 8,
                              .zOrientation = 9,
                              .autoOrient = false,
                              .convergence = 10,
                              .interaxial = 11,
                              .scale = Point2D{2, 2},
                              .enabled = false,
                              .params = params()};
}

inline AdjustCrop crop() {
    return AdjustCrop{.mode = AdjustCrop::Mode::pan,
                      .enabled = false,
                      .crop = CropRect{.left = 1, .top = 2, .right = 3, .bottom = 4, .params = params()},
                      .trim = TrimRect{.left = 5, .top = 6, .right = 7, .bottom = 8, .params = params()},
                      .panElements = std::vector<PanRect>{PanRect::of(0, 0, 0, 0), PanRect::of(1, 2, 3, 4)}};
}

inline AdjustBlend blend() {
    return AdjustBlend{.amount = 0.5,
                       .mode = AdjustBlend::Mode::softLight,
                       .params = params(),
                       .reserved = Reserved{"kept &lt;as&gt; text"}};
}

inline AdjustConform conform() { return AdjustConform{.type = AdjustConform::ConformType::none}; }

inline AdjustCorners corners() {
    return AdjustCorners{.botLeft = Point2D{1, 1},
                         .topLeft = Point2D{2, 2},
                         .topRight = Point2D{3, 3},
                         .botRight = Point2D{4, 4},
                         .enabled = false,
                         .params = params()};
}

inline AdjustStabilization stabilization() {
    return AdjustStabilization{
        .enabled = false, .type = AdjustStabilization::StabilizationType::inertiaCam, .params = params()};
}

inline AdjustRollingShutter rollingShutter() {
    return AdjustRollingShutter{.enabled = false, .amount = AdjustRollingShutter::Amount::medium};
}

inline AdjustColorConform colorConform() {
    return AdjustColorConform{.enabled = false,
                              .autoOrManual = AdjustColorConform::AutoOrManual::manual,
                              .conformType = AdjustColorConform::ConformType::pqToHlg,
                              .peakNitsOfPQSource = 1000,
                              .peakNitsOfSDRToPQSource = 203};
}

inline AdjustOrientation orientation() {
    return AdjustOrientation{.tilt = 1,
                             .pan = 2,
                             .roll = 3,
                             .fieldOfView = 90,
                             .mapping = AdjustOrientation::Mapping::tinyPlanet,
                             .enabled = false,
                             .params = params()};
}

inline AdjustReorient reorient() {
    return AdjustReorient{
        .tilt = 1, .pan = 2, .roll = 3, .convergence = 4, .enabled = false, .params = params()};
}

inline AdjustStereo3D stereo3D() {
    return AdjustStereo3D{.enabled = false,
                          .convergenceAngle = 1.5,
                          .autoScale = false,
                          .swapEyes = true,
                          .depth = 2,
                          .params = params()};
}

inline AdjustCinematic cinematic() {
    return AdjustCinematic{.enabled = false, .dataLocator = "r3", .aperture = 2.8, .params = params()};
}

inline AdjustVideo adjustVideo() {
    return AdjustVideo{.objectTracker = objectTracker(),
                       .crop = crop(),
                       .corners = corners(),
                       .conform = conform(),
                       .transform = transform(),
                       .blend = blend(),
                       .stabilization = stabilization(),
                       .rollingShutter = rollingShutter(),
                       .transform360 = transform360(),
                       .reorient = reorient(),
                       .orientation = orientation(),
                       .cinematic = cinematic(),
                       .colorConform = colorConform(),
                       .stereo3D = stereo3D()};
}

inline AdjustAudioVideo adjustAudioVideo() {
    return AdjustAudioVideo{
        .objectTracker = objectTracker(),
        .crop = crop(),
        .corners = corners(),
        .conform = conform(),
        .transform = transform(),
        .blend = blend(),
        .stabilization = stabilization(),
        .rollingShutter = rollingShutter(),
        .transform360 = transform360(),
        .reorient = reorient(),
        .orientation = orientation(),
        .cinematic = cinematic(),
        .colorConform = colorConform(),
        .stereo3D = stereo3D(),
        .volume = AdjustVolume{.amount = Decibels::fromAttributeValue("-6dB"), .params = params()},
        .panner = AdjustPanner{.amount = 25}};
}

inline AdjustLiveDrawing adjustLiveDrawing() {
    return AdjustLiveDrawing{.crop = crop(),
                             .corners = corners(),
                             .conform = conform(),
                             .transform = transform(),
                             .blend = blend(),
                             .transform360 = transform360(),
                             .colorConform = colorConform(),
                             .stereo3D = stereo3D()};
}

inline MaskShape maskShape() {
    return MaskShape{.name = "Circle",
                     .enabled = false,
                     .blendMode = MaskBlendMode::subtract,
                     .trackingShape = "t1",
                     .params = params()};
}

inline MaskIsolation maskIsolation() {
    return MaskIsolation{.name = "Colour",
                         .enabled = false,
                         .blendMode = MaskBlendMode::add,
                         .type = MaskIsolation::IsolationType::hsl,
                         .data = Data{.key = "effectData", .value = "QUJD"},
                         .params = params()};
}

inline FilterVideoMask filterVideoMask() {
    FilterVideo outer = filterVideo();
    outer.name = "Outer";
    outer.data = std::vector<Data>{};
    return FilterVideoMask{.enabled = false,
                           .inverted = true,
                           .masks = std::vector<FilterVideoMask::Mask>{maskIsolation(), maskShape()},
                           .innerCorrection = filterVideo(),
                           .outerCorrection = outer};
}

inline std::vector<FilterVideoItem> filterItems() { return {filterVideo(), filterVideoMask()}; }

// ---- Library organisation --------------------------------------------------------------------------------

inline std::vector<MatchItem> matchItems() {
    using P = MatchProperty;
    return {
        MatchText{.enabled = false,
                  .rule = MatchText::Rule::isNot,
                  .value = "take 2",
                  .scope = MatchText::Scope::markers},
        MatchRatings{.enabled = false, .value = MatchRatings::Value::rejected},
        MatchMedia{
            .enabled = false, .rule = MatchMedia::Rule::isNot, .type = MatchMedia::MediaType::audioOnly},
        MatchClip{.enabled = false, .rule = MatchClip::Rule::isNot, .type = MatchClip::Type::multicam},
        MatchStabilization{.enabled = false,
                           .rule = MatchStabilization::Rule::doesNotIncludeAny,
                           .types = std::vector<StabilizationType>{StabilizationType::excessiveShake}},
        MatchKeywords{.enabled = false,
                      .rule = MatchKeywords::Rule::doesNotIncludeAll,
                      .names = std::vector<KeywordName>{KeywordName{"A"}, KeywordName{"B"}}},
        MatchShot{.enabled = false,
                  .rule = MatchShot::Rule::includesAll,
                  .types = std::vector<ShotType>{ShotType::closeUp, ShotType::wideShot}},
        P{.enabled = false, .key = P::Key::cameraName, .rule = P::Rule::doesNotInclude, .value = "Cam"},
        MatchTime{.enabled = false,
                  .type = MatchTime::TimeType::dateImported,
                  .rule = MatchTime::Rule::isBefore,
                  .value = DateTime::fromAttributeValue("2024-05-06 07:08:09 +0200")},
        MatchTimeRange{.enabled = false,
                       .type = MatchTimeRange::TimeType::contentCreated,
                       .rule = MatchTimeRange::Rule::isNotInLast,
                       .value = "3",
                       .units = MatchTimeRange::Units::month},
        MatchRoles{.enabled = false,
                   .rule = MatchRoles::Rule::includesAll,
                   .roles = std::vector<MatchRole>{MatchRole{"dialogue.dialogue-1"}}},
        MatchUsage{.enabled = false, .rule = MatchUsage::Rule::unused},
        MatchRepresentation{.enabled = false,
                            .type = MatchRepresentation::RepresenationType::optimized,
                            .rule = MatchRepresentation::Rule::isMissing},
        MatchMarkers{.enabled = false, .type = MatchMarkers::MarkerType::incomplete},
        MatchAnalysisType{.enabled = false,
                          .value = MatchAnalysisType::Value::visual,
                          .rule = MatchAnalysisType::Rule::isMissing},
    };
}

inline SmartCollection smartCollection() {
    return SmartCollection{.name = "Everything", .match = SmartCollection::Match::any, .items = matchItems()};
}

inline CollectionFolder collectionFolder() {
    return CollectionFolder{
        .name = "Folder",
        .items = std::vector<CollectionFolderItem>{
            KeywordCollection{.name = "Keyword"}, smartCollection(),
            Box<CollectionFolder>(CollectionFolder{
                .name = "Nested",
                .items = std::vector<CollectionFolderItem>{KeywordCollection{.name = "Deep"}}})}};
}

inline Project project() {
    Project out;
    out.name = "Project";
    out.sequence = Sequence{};
    out.sequence->format = "r1";
    out.sequence->spine = Spine{};
    return out;
}

inline Event event() {
    return Event{.name = "Event",
                 .uid = "EVENT-UID",
                 .items = std::vector<EventItem>{collectionFolder(), KeywordCollection{.name = "K"},
                                                 smartCollection(), project()}};
}

inline LiveDrawing liveDrawing() {
    return LiveDrawing{
        .lane = 2,
        .offset = Time(1, 1),
        .name = "Sketch",
        .start = Time(1, 2),
        .duration = Time(5, 1),
        .enabled = false,
        .role = VideoRole("titles"),
        .dataLocator = "r3",
        .animationType = "drawOn",
        .params = params(),
        .note = Note{"a note"},
        .adjust = adjustLiveDrawing(),
        .markers = std::vector<MarkerItem>{Marker{.start = Time(1, 1), .duration = Time(1, 1), .value = "M"}},
        .filterVideo = filterItems()};
}

inline Library library() {
    return Library{.location = "file:///Users/me/Movies/Lib.fcpbundle/",
                   .colorProcessing = Library::ColorProcessing::wide,
                   .items = std::vector<LibraryItem>{event(), smartCollection()}};
}

}  // namespace cutlane::videotest::fixtures
