#include "core/export/selftest/FCPXMLTimelineBuilder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/export/selftest/FCPXMLMigrationTester.h"
#include "core/support/FileUrl.h"
#include "core/support/Uuid.h"
#include "core/timeline/CursorPath.h"
#include "core/timeline/TextForms.h"
#include "cutlane/FCPXMLError.h"
#include "cutlane/model/AssetClip.h"
#include "cutlane/model/Audio.h"
#include "cutlane/model/Clip.h"
#include "cutlane/model/FCPXML.h"
#include "cutlane/model/Keyframe.h"
#include "cutlane/model/Param.h"
#include "cutlane/model/Spine.h"
#include "cutlane/model/Video.h"
#include "cutlane/xml/XmlNode.h"
#include "cutlane/xml/XmlWriter.h"

namespace vistrel {

using timeline::fixed;
using timeline::integer;

namespace {

constexpr const char* kPictureInPictureUid =
    ".../Effects.localized/Reframe.localized/Picture in Picture.localized/Picture in Picture.moef";
// The zoom clip's media start at one hour.
constexpr double kMediaStart = 3600;
constexpr double kRestingScale = 0.9;

// A double truncated towards zero to a 64-bit integer; a value that is not finite or lies beyond
// the 64-bit range has no such integer and throws instead of converting undefinedly.
std::int64_t truncatedInteger(double value, const std::string& what) {
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
        throw cutlane::FCPXMLError::invalidValue(
            what, "it is not a finite number within the range of 64-bit integers");
    }
    return static_cast<std::int64_t>(value);
}

// A number for an error message; non-finite values by name.
std::string numberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return fixed(value, 6);
}

bool usableBounds(const std::optional<Rect>& bounds) {
    return bounds && std::isfinite(bounds->origin.x) && std::isfinite(bounds->origin.y) &&
           std::isfinite(bounds->size.width) && std::isfinite(bounds->size.height) &&
           bounds->size.width > 0 && bounds->size.height > 0;
}

std::string pair(double a, double b, int precisionA, int precisionB) {
    return fixed(a, precisionA) + " " + fixed(b, precisionB);
}

cutlane::Keyframe keyframe(cutlane::Time time, std::string value, cutlane::CurveType curve) {
    return cutlane::Keyframe{.time = std::move(time),
                             .value = std::move(value),
                             .interp = cutlane::InterpolationType::linear,
                             .curve = curve};
}

cutlane::Param animatedParam(std::string name, cutlane::KeyframeAnimation animation) {
    return cutlane::Param{
        .name = std::move(name), .enabled = true, .keyframeAnimation = std::move(animation)};
}

cutlane::Param valueParam(std::string name, std::string key, std::string value) {
    return cutlane::Param{
        .name = std::move(name), .key = std::move(key), .value = std::move(value), .enabled = true};
}

std::string fileUrlText(const std::filesystem::path& path) { return Url::fromFilePath(path).string(); }

// A vector of `values`, moved in. A braced list would copy each value, and copying a model element
// compiles the copy of everything it can hold.
template <class T, class... Values>
std::vector<T> movedInto(Values&&... values) {
    std::vector<T> out;
    out.reserve(sizeof...(values));
    (out.emplace_back(std::forward<Values>(values)), ...);
    return out;
}

}  // namespace

FCPXMLTimelineBuilder::FCPXMLTimelineBuilder(Configuration configuration)
    : configuration_(std::move(configuration)) {}

std::string FCPXMLTimelineBuilder::nextId() { return "r" + integer(nextResourceId_++); }

cutlane::Time FCPXMLTimelineBuilder::frameTime(double seconds) const {
    const double frames = seconds * static_cast<double>(configuration_.frameRate);
    return cutlane::Time(truncatedInteger(frames, "frame count of " + numberText(seconds) + " s"),
                         configuration_.frameRate);
}

cutlane::FCPXML FCPXMLTimelineBuilder::build(const OrvaneProject& project,
                                             const std::filesystem::path& screenVideoURL,
                                             const std::optional<std::filesystem::path>& webcamVideoURL,
                                             const std::optional<std::filesystem::path>& cursorVideoURL,
                                             const std::optional<CursorMetadata>& cursorMetadata,
                                             const std::optional<Rect>& screenBounds,
                                             const TimelineExportSettings& settings) {
    using namespace cutlane;
    if (configuration_.frameRate <= 0) {
        throw FCPXMLError::invalidValue("frame rate " + integer(configuration_.frameRate),
                                        "it is not a positive number of frames per second");
    }
    const std::string& name = project.name;
    const std::int64_t height = truncatedInteger(configuration_.resolution.height,
                                                 "height " + numberText(configuration_.resolution.height));

    // Identifiers, taken in this order whatever the resources are written in.
    const std::string formatId = nextId();
    const std::string screenId = nextId();
    const std::optional<std::string> webcamId =
        webcamVideoURL ? std::optional<std::string>(nextId()) : std::nullopt;
    const std::optional<std::string> cursorId =
        cursorVideoURL ? std::optional<std::string>(nextId()) : std::nullopt;
    const std::optional<std::string> pipId =
        webcamVideoURL ? std::optional<std::string>(nextId()) : std::nullopt;
    const std::string adjustmentId = nextId();

    const double projectDuration = project.duration();
    const Time D = frameTime(projectDuration > 0 ? projectDuration : 10.0);
    const Time zero = Time::parse("0s").value_or(Time());

    // Resources.
    Resources resources;
    auto& items = resources.items.emplace();
    items.emplace_back(Format{
        .id = ID(formatId),
        .name = VideoFormat("FFVideoFormat" + integer(height) + "p" + integer(configuration_.frameRate)),
        .frameDuration = Time(1, configuration_.frameRate),
        .width = configuration_.resolution.width,
        .height = configuration_.resolution.height,
        .colorSpace = VideoColorSpace::rec709});
    const auto asset = [&](const std::string& id, const std::string& suffix, const std::filesystem::path& url,
                           std::optional<std::int64_t> audioSources) {
        Asset a{.id = ID(id),
                .name = name + suffix,
                .uid = Uuid::random().string(),
                .start = zero,
                .duration = D,
                .hasVideo = true,
                .hasAudio = audioSources.has_value()};
        if (audioSources) {
            a.audioSources = *audioSources;
            a.audioChannels = *audioSources * 2;
            a.audioRate = Hertz{configuration_.audioSampleRate};
        }
        a.mediaReps =
            std::vector<MediaRep>{MediaRep{.kind = MediaRep::Kind::original, .src = fileUrlText(url)}};
        return a;
    };
    items.emplace_back(asset(screenId, " - Screen", screenVideoURL, 2));
    if (webcamId) items.emplace_back(asset(*webcamId, " - Webcam", *webcamVideoURL, 1));
    if (cursorId) items.emplace_back(asset(*cursorId, " - Cursor", *cursorVideoURL, std::nullopt));
    if (pipId) {
        items.emplace_back(
            Effect{.id = ID(*pipId), .name = "Picture in Picture", .uid = kPictureInPictureUid});
    }
    items.emplace_back(
        Effect{.id = ID(adjustmentId), .name = "Adjustment Clip", .uid = "FFAdjustmentEffect"});

    // The screen picture with its two audio lanes and the cursor layer.
    std::vector<AnchorItem> pictureItems;
    for (std::int64_t source = 1; source <= 2; ++source) {
        pictureItems.emplace_back(Audio{.ref = IDREF<AudioResource>(ID(screenId)),
                                        .lane = -source,
                                        .offset = zero,
                                        .duration = D,
                                        .enabled = true,
                                        .srcID = source,
                                        .role = AudioRole("dialogue.dialogue-" + integer(source)),
                                        .srcCh = std::vector<std::int64_t>{1, 2}});
    }
    if (cursorId) {
        pictureItems.emplace_back(AssetClip{.ref = IDREF<Asset>(ID(*cursorId)),
                                            .lane = 1,
                                            .offset = zero,
                                            .name = name + " - Cursor",
                                            .duration = D,
                                            .enabled = true,
                                            .srcEnable = AssetClip::SrcEnable::all,
                                            .format = IDREF<Format>(ID(formatId)),
                                            .tcFormat = TcFormat::ndf,
                                            .videoRole = VideoRole::video()});
    }
    Video picture{.offset = zero,
                  .ref = IDREF<VideoResource>(ID(screenId)),
                  .duration = D,
                  .enabled = true,
                  .srcID = 1,
                  .role = VideoRole::video(),
                  .anchored = std::move(pictureItems)};

    // What the container clip holds above the picture.
    std::vector<AnchorItem> containerItems;
    if (settings.includeZoomRegions) {
        containerItems.emplace_back(
            buildZoomAdjustmentClip(adjustmentId, D, cursorMetadata, screenBounds, settings));
    }
    if (webcamId && pipId) {
        FilterVideo pip{.ref = IDREF<Effect>(ID(*pipId)),
                        .name = "Picture in Picture",
                        .enabled = true,
                        .params = buildPIPParams(settings)};
        containerItems.emplace_back(AssetClip{.ref = IDREF<Asset>(ID(*webcamId)),
                                              .lane = 3,
                                              .offset = zero,
                                              .name = name + " - Webcam",
                                              .duration = D,
                                              .enabled = true,
                                              .srcEnable = AssetClip::SrcEnable::all,
                                              .tcFormat = TcFormat::ndf,
                                              .audioRole = AudioRole("dialogue.dialogue-1"),
                                              .videoRole = VideoRole::video(),
                                              .filterVideo = movedInto<FilterVideoItem>(std::move(pip))});
    }
    Clip container{.offset = zero,
                   .name = name + " - Screen",
                   .duration = D,
                   .enabled = true,
                   .tcFormat = TcFormat::ndf,
                   .item = ClipItem(std::move(picture)),
                   .anchored = std::move(containerItems)};

    Sequence sequence{.duration = D,
                      .format = IDREF<Format>(ID(formatId)),
                      .tcStart = zero,
                      .tcFormat = TcFormat::ndf,
                      .audioLayout = Sequence::AudioLayout::stereo,
                      .audioRate = AudioRate::at48k,
                      .spine = Spine{.items = movedInto<SpineItem>(std::move(container))}};
    Project projectElement{.name = name, .uid = Uuid::random().string(), .sequence = std::move(sequence)};
    Event event{.name = configuration_.eventName,
                .uid = Uuid::random().string(),
                .items = movedInto<EventItem>(std::move(projectElement))};
    Library library{.items = movedInto<LibraryItem>(std::move(event))};

    return FCPXML{.version = FCPXMLVersion::v1_11,
                  .resources = std::move(resources),
                  .items = movedInto<FCPXMLItem>(std::move(library))};
}

cutlane::Video FCPXMLTimelineBuilder::buildZoomAdjustmentClip(
    const std::string& adjustmentEffectId, const cutlane::Time& duration,
    const std::optional<CursorMetadata>& cursorMetadata, const std::optional<Rect>& screenBounds,
    const TimelineExportSettings& settings) const {
    using namespace cutlane;
    const double clipDuration = duration.toDouble();
    const auto still = [&](std::string value) {
        KeyframeAnimation animation;
        animation.add(keyframe(frameTime(kMediaStart), std::move(value), CurveType::linear));
        return animation;
    };
    AdjustTransform transform{
        .position = Point2D{0, 0},
        .scale = Point2D{1, 1},
        .rotation = 0,
        .anchor = Point2D{0, 0},
        .enabled = true,
        .params = std::vector<Param>{
            animatedParam("anchor", still("0 0")),
            animatedParam("position", buildPositionKeyframes(clipDuration, kMediaStart, cursorMetadata,
                                                             screenBounds, settings.zoomLevel)),
            animatedParam("rotation", still("0")),
            animatedParam("scale", buildScaleKeyframes(clipDuration, kMediaStart, settings.zoomLevel))}};
    Video clip{.lane = 2,
               .name = "Zoom",
               .offset = Time::parse("0/" + integer(configuration_.frameRate) + "s").value_or(Time()),
               .ref = IDREF<VideoResource>(ID(adjustmentEffectId)),
               .start = Time::parse("3600s"),
               .duration = duration,
               .enabled = true,
               .srcID = 1,
               .role = VideoRole("adjustments.adjustments-1")};
    clip.adjust.transform = std::move(transform);
    return clip;
}

cutlane::KeyframeAnimation FCPXMLTimelineBuilder::buildScaleKeyframes(double clipDuration,
                                                                      double mediaStartOffset,
                                                                      double zoomLevel) const {
    using namespace cutlane;
    const double a = clipDuration;
    const double b = mediaStartOffset;
    const std::string resting = pair(kRestingScale, kRestingScale, 2, 2);
    const std::string zoomed = pair(zoomLevel * kRestingScale, zoomLevel * kRestingScale, 2, 2);
    KeyframeAnimation animation;
    const auto key = [&](double t, const std::string& value) {
        animation.add(keyframe(frameTime(t), value, CurveType::smooth));
    };
    if (a >= 4) {
        key(b, resting);
        key(b + 1, resting);
        key(b + 1.5, zoomed);
        key(a - 1.5 + b, zoomed);
        key(a - 1 + b, resting);
    } else {
        key(b, resting);
    }
    return animation;
}

cutlane::KeyframeAnimation FCPXMLTimelineBuilder::buildPositionKeyframes(
    double clipDuration, double mediaStartOffset, const std::optional<CursorMetadata>& cursorMetadata,
    const std::optional<Rect>& screenBounds, double zoomLevel) const {
    using namespace cutlane;
    const double a = clipDuration;
    const double b = mediaStartOffset;
    KeyframeAnimation animation;
    const auto key = [&](double t, std::string value) {
        animation.add(keyframe(frameTime(t), std::move(value), CurveType::smooth));
    };
    // Zero-area (or unusable) bounds are treated as absent: dividing by them would give "inf"/"nan".
    if (!cursorMetadata || !usableBounds(screenBounds) || cursorMetadata->frames.empty()) {
        key(b, "0 0");
        return animation;
    }
    const Rect& bounds = *screenBounds;
    const CursorPath path =
        CursorPath::designed(*cursorMetadata, static_cast<double>(configuration_.frameRate));
    const double k = zoomLevel * kRestingScale - 1;
    const double F = bounds.size.width / bounds.size.height * 100;

    struct Sample {
        double time;
        std::string value;
    };
    std::vector<Sample> samples;
    const double step = 25.0 / static_cast<double>(configuration_.frameRate);
    for (double s = 0; s <= a; s += step) {
        const std::optional<Point> p = path.position(s);
        if (!p) continue;
        const double x = k * -(((p->x - bounds.origin.x) / bounds.size.width - 0.5) * F);
        const double y = k * (((p->y - bounds.origin.y) / bounds.size.height - 0.5) * -100);
        samples.push_back({s, pair(x, y, 0, 0)});
    }
    if (samples.empty()) {
        key(b, "0 0");
        return animation;
    }

    const double L = std::max(a - 1.5, 2.0);
    const double K = std::max(a - 1, 2.5);
    key(b, "0 0");
    key(b + 1, "0 0");
    const auto firstLate =
        std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.time >= 1.5; });
    key(b + 1.5, firstLate != samples.end() ? firstLate->value : samples.front().value);
    for (const Sample& s : samples) {
        if (s.time >= 1.7 && s.time <= L) key(s.time + b, s.value);
    }
    const auto lastEarly =
        std::find_if(samples.rbegin(), samples.rend(), [L](const Sample& s) { return s.time <= L; });
    key(L + b, lastEarly != samples.rend() ? lastEarly->value : samples.back().value);
    key(K + b, "0 0");
    return animation;
}

std::vector<cutlane::Param> FCPXMLTimelineBuilder::buildPIPParams(const TimelineExportSettings& settings) {
    const double s = settings.webcamScale;
    const double h = 1.33 * s;
    double rightX = 0.97, topY = 0.97, leftX = 0.03, bottomY = 0.03;
    switch (settings.webcamPosition) {
        case WebcamPosition::bottomRight:
            rightX = 0.97, topY = h + 0.03, leftX = 0.97 - s, bottomY = 0.03;
            break;
        case WebcamPosition::bottomLeft:
            rightX = s + 0.03, topY = h + 0.03, leftX = 0.03, bottomY = 0.03;
            break;
        case WebcamPosition::topRight:
            rightX = 0.97, topY = 0.97, leftX = 0.97 - s, bottomY = 0.97 - h;
            break;
        case WebcamPosition::topLeft:
            rightX = s + 0.03, topY = 0.97, leftX = 0.03, bottomY = 0.97 - h;
            break;
        case WebcamPosition::bottomCenter:
            rightX = 0.5 + 0.5 * s, topY = h + 0.03, leftX = 0.5 - 0.5 * s, bottomY = 0.03;
            break;
        case WebcamPosition::topCenter:
            rightX = 0.5 + 0.5 * s, topY = 0.97, leftX = 0.5 - 0.5 * s, bottomY = 0.97 - h;
            break;
    }
    return {
        valueParam("Right Top", "9999/3191888958/3191889159/3/3296647477/2", pair(rightX, topY, 2, 4)),
        valueParam("Left Bottom", "9999/3191888958/3191889159/3/3296647477/3", pair(leftX, bottomY, 2, 2)),
        valueParam("Roundness", "9999/3192238800/100/3296679287/2/100",
                   fixed(settings.webcamRoundCorners ? 0.1 : 0.0, 5)),
        valueParam("From", "9999/3192238800/100/3296680057/2/100", "8 (Center Scale)")};
}

// The migration tester's library side, here rather than in its own file: building and writing a
// document compiles the whole FCPXML model, which this file does anyway.
FCPXMLMigrationTester::LibraryWriter FCPXMLMigrationTester::timelineBuilderWriter(
    FCPXMLTimelineBuilder::Configuration configuration) {
    return [configuration = std::move(configuration)](const TimelineInput& input) {
        FCPXMLTimelineBuilder builder(configuration);
        const cutlane::FCPXML document =
            builder.build(input.project, input.screenVideoURL, input.webcamVideoURL, input.cursorVideoURL,
                          input.cursorMetadata, input.screenBounds, input.settings);
        return cutlane::xml::toXMLString(document.toXMLDocument(), {.pretty = true});
    };
}

}  // namespace vistrel
