#include "views/editor/EditorValues.h"

#include <algorithm>
#include <cmath>

#include "views/components/NumberFormat.h"

namespace vistrel::views::editor {

std::optional<double> totalDuration(const OrvaneProject& project) {
    if (project.clips.empty()) return std::nullopt;
    return project.clips.front().duration;
}

std::string screenClipName(const OrvaneProject& project) {
    for (const VideoClip& clip : project.clips)
        if (clip.type == VideoClip::TrackType::screen) return clip.name;
    return "Screen";
}

std::string webcamClipName(const OrvaneProject& project) {
    for (const VideoClip& clip : project.clips)
        if (clip.type == VideoClip::TrackType::webcam) return clip.name;
    return "Webcam";
}

std::vector<AudioTrackInfo> audioTrackInfo(const OrvaneProject& project) {
    std::vector<AudioTrackInfo> info;
    for (const AudioTrack& track : project.audioTracks) {
        std::string type = "imported";
        if (track.type == AudioTrack::TrackType::systemAudio) type = "system";
        if (track.type == AudioTrack::TrackType::microphone) type = "mic";
        info.push_back({track.name, type});
    }
    return info;
}

double timelineDuration(const OrvaneProject& project) { return totalDuration(project).value_or(60.0); }

double skipBack(double currentTime) { return std::max(currentTime - 10, 0.0); }

double skipForward(double currentTime, std::optional<double> duration) {
    return duration ? std::min(currentTime + 10, *duration) : currentTime + 10;
}

double zoomOut(double zoomLevel) { return std::max(zoomLevel - 0.25, 0.5); }
double zoomIn(double zoomLevel) { return std::min(zoomLevel + 0.25, 4.0); }

std::string zoomPercentText(double zoomLevel) { return views::percentText(zoomLevel); }

InspectorSection inspectorSection(const OrvaneProject& project,
                                  const std::optional<Uuid>& selectedZoomRegionId,
                                  std::optional<int> selectedKeyframeIndex) {
    if (selectedZoomRegionId) {
        for (std::size_t i = 0; i < project.zoomRegions.size(); ++i)
            if (project.zoomRegions[i].id == *selectedZoomRegionId)
                return {InspectorSection::Kind::regionEditor, i};
    }
    if (selectedKeyframeIndex && *selectedKeyframeIndex >= 0 &&
        static_cast<std::size_t>(*selectedKeyframeIndex) < project.cameraKeyframes.size())
        return {InspectorSection::Kind::keyframeEditor, static_cast<std::size_t>(*selectedKeyframeIndex)};
    return {};
}

ZoomRegion zoomRegionAt(const OrvaneProject& project, double currentTime) {
    const double duration = project.duration();
    const double limit = duration > 0 ? duration : 60;
    double start = currentTime;
    double end = std::min(limit, currentTime + 2);
    if (!(end > start)) {
        // At or past the end: the last half second instead of an empty or reversed span.
        end = limit;
        start = std::max(0.0, limit - 0.5);
    }
    ZoomRegion region;
    region.id = Uuid::random();
    region.startTime = start;
    region.endTime = end;
    region.targetCenter = {0.5, 0.5};
    region.zoomLevel = project.settings.autoZoomLevel;
    region.zoomInDuration = 0.3;
    region.zoomOutDuration = 0.3;
    region.easing = project.settings.autoZoomEasing;
    return region;
}

Uuid addZoomRegion(OrvaneProject& project, double currentTime) {
    ZoomRegion region = zoomRegionAt(project, currentTime);
    const Uuid id = region.id;
    project.zoomRegions.push_back(std::move(region));
    std::stable_sort(project.zoomRegions.begin(), project.zoomRegions.end(),
                     [](const ZoomRegion& a, const ZoomRegion& b) { return a.startTime < b.startTime; });
    return id;
}

void addKeyframe(OrvaneProject& project, double currentTime) {
    CameraKeyframe keyframe;
    keyframe.id = Uuid::random();
    keyframe.time = currentTime;
    keyframe.center = {0.5, 0.5};
    keyframe.scale = 1.0;
    keyframe.rotation = 0;
    keyframe.easing = EasingCurve::easeInOut;
    project.cameraKeyframes.push_back(std::move(keyframe));
    std::stable_sort(project.cameraKeyframes.begin(), project.cameraKeyframes.end(),
                     [](const CameraKeyframe& a, const CameraKeyframe& b) { return a.time < b.time; });
}

namespace {
std::string countText(std::size_t count, const char* one, const char* more) {
    return std::to_string(count) + " " + (count == 1 ? one : more);
}
}  // namespace

std::string regionCountText(std::size_t count) { return countText(count, "region", "regions"); }
std::string keyframeCountText(std::size_t count) { return countText(count, "keyframe", "keyframes"); }
std::string keyframeHeading(std::size_t index) { return "KEYFRAME " + std::to_string(index + 1); }

// Read-outs keep a bounded width whatever a hand-made file holds.
std::string formatValue(const char* format, double value) {
    return views::formatBoundedDouble(format, value);
}

std::string secondsText(double seconds) { return formatValue("%.2fs", seconds); }
std::string decimalText(double value) { return formatValue("%.2f", value); }

std::string easingName(EasingCurve curve) {
    switch (curve) {
        case EasingCurve::linear:
            return "Linear";
        case EasingCurve::easeIn:
            return "Ease In";
        case EasingCurve::easeOut:
            return "Ease Out";
        case EasingCurve::easeInOut:
            return "Ease In Out";
        case EasingCurve::spring:
            return "Spring";
    }
    return "";
}

rendering::CameraTransform interpolateCameraTransform(const std::vector<CameraKeyframe>& keyframes,
                                                      double t) {
    if (keyframes.empty()) return {};
    const CameraKeyframe* earlier = &keyframes.front();
    const CameraKeyframe* later = nullptr;
    for (const CameraKeyframe& keyframe : keyframes) {
        if (keyframe.time <= t) earlier = &keyframe;
        if (keyframe.time >= t) {
            later = &keyframe;
            break;
        }
    }
    if (!later) later = earlier;
    auto valuesOf = [](const CameraKeyframe& k) {
        return rendering::CameraTransform{k.center, static_cast<float>(k.scale),
                                          static_cast<float>(k.rotation)};
    };
    if (earlier->time == later->time || t <= earlier->time) return valuesOf(*earlier);
    if (t >= later->time) return valuesOf(*later);
    const double p = (t - earlier->time) / (later->time - earlier->time);
    const double e = apply(earlier->easing, p);
    rendering::CameraTransform camera;
    camera.center = {earlier->center.x + (later->center.x - earlier->center.x) * e,
                     earlier->center.y + (later->center.y - earlier->center.y) * e};
    camera.scale = static_cast<float>(earlier->scale + e * (later->scale - earlier->scale));
    camera.rotation = static_cast<float>(earlier->rotation + e * (later->rotation - earlier->rotation));
    return camera;
}

std::pair<std::string, std::string> cameraReadout(const rendering::CameraTransform& camera) {
    return {"Scale: " + formatValue("%.2f", camera.scale) + "x",
            "Center: (" + decimalText(camera.center.x) + ", " + decimalText(camera.center.y) + ")"};
}

}  // namespace vistrel::views::editor
