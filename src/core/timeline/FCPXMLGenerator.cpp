#include "core/timeline/FCPXMLGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/support/FileUrl.h"
#include "core/support/Json.h"
#include "core/support/Log.h"
#include "core/support/Uuid.h"
#include "core/timeline/CursorPath.h"
#include "core/timeline/TextForms.h"

namespace vistrel {

using timeline::fixed;
using timeline::integer;

namespace {

// Final Cut Pro's own effect and generator identifiers.
constexpr std::string_view kPictureInPictureUid =
    ".../Effects.localized/Reframe.localized/Picture in Picture.localized/Picture in Picture.moef";
constexpr std::string_view kCalloutUid =
    ".../Effects.localized/Reframe.localized/Callout.localized/Callout.moef";
constexpr std::string_view kSolidUid =
    ".../Generators.localized/Solids.localized/Custom.localized/Custom.motn";
constexpr std::string_view kGradientUid =
    ".../Generators.localized/Textures.localized/Gradient.localized/Gradient.motn";

// Every zoom, caption and background clip starts its media at one hour.
constexpr double kMediaStart = 3600;
constexpr double kOutsideScale = 0.9;

std::string newUuid() { return Uuid::random().string(); }

std::string fileUrlText(const std::filesystem::path& path) { return Url::fromFilePath(path).string(); }

// Whole pixels of a size: the double truncated towards zero (0 for values out of range).
std::int64_t pixels(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
    return static_cast<std::int64_t>(value);
}

// Rounds half away from zero to a 64-bit integer; non-finite or out-of-range values give 0
// or the nearest representable end so that no undefined conversion happens.
std::int64_t roundToInt64(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max() / 1001;
    if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min() / 1001;
    return static_cast<std::int64_t>(r);
}

XmlElement keyframe(std::string time, std::string value) {
    XmlElement k("keyframe");
    k.setAttribute("time", std::move(time));
    k.setAttribute("value", std::move(value));
    return k;
}

XmlElement linearKeyframeParam(std::string_view name, std::string_view value) {
    XmlElement param("param");
    param.setAttribute("name", std::string(name));
    XmlElement animation("keyframeAnimation");
    XmlElement k = keyframe("3600s", std::string(value));
    k.setAttribute("curve", "linear");
    animation.appendChild(std::move(k));
    param.appendChild(std::move(animation));
    return param;
}

std::string pair(double a, double b, int precision) {
    return fixed(a, precision) + " " + fixed(b, precision);
}

bool usableBounds(const std::optional<Rect>& bounds) {
    return bounds && bounds->size.width > 0 && bounds->size.height > 0;
}

Point normalised(const Point& p, const Rect& bounds) {
    return {(p.x - bounds.origin.x) / bounds.size.width, (p.y - bounds.origin.y) / bounds.size.height};
}

// The transform's position is counted in units of which the frame's height holds 100, on both
// axes, from the frame's centre. The screen clip's width and height in those units: the area it
// takes is centred, so a point at fractions (fx, fy) of the screen lies (fx − 0.5) × width and
// (fy − 0.5) × height from the frame's centre.
Size positionSpan(const Rect& screenArea, Size frame) {
    if (!(frame.height > 0) || !std::isfinite(frame.height)) return {100.0 * 16 / 9, 100};
    return {screenArea.size.width / frame.height * 100, screenArea.size.height / frame.height * 100};
}

// The position offset of the transform for a normalised focus point and a strength: the point
// stays where it is while the picture scales by 1 + strength about the frame's centre.
std::pair<double, double> offset(Point focus, double strength, Size span) {
    return {strength * (-((focus.x - 0.5) * span.width)), strength * ((focus.y - 0.5) * (-span.height))};
}

// A point at fractions of the screen as fractions of the frame (0 at the left and bottom edges).
Point inFrame(Point onScreen, const Rect& screenArea, Size frame) {
    if (!(frame.width > 0) || !(frame.height > 0)) return onScreen;
    return {screenArea.origin.x / frame.width + onScreen.x * (screenArea.size.width / frame.width),
            screenArea.origin.y / frame.height + onScreen.y * (screenArea.size.height / frame.height)};
}

std::vector<ZoomRegion> sortedByStart(std::vector<ZoomRegion> regions) {
    std::stable_sort(regions.begin(), regions.end(),
                     [](const ZoomRegion& a, const ZoomRegion& b) { return a.startTime < b.startTime; });
    return regions;
}

}  // namespace

// MARK: - Errors

FCPXMLGenerator::ValidationError FCPXMLGenerator::ValidationError::missingElement(std::string_view text) {
    return {Kind::missingElement, "Missing required element: " + std::string(text)};
}

FCPXMLGenerator::ValidationError FCPXMLGenerator::ValidationError::invalidAttribute(
    std::string_view element, std::string_view attribute) {
    return {Kind::invalidAttribute,
            "Invalid attribute '" + std::string(attribute) + "' in element '" + std::string(element) + "'"};
}

FCPXMLGenerator::ValidationError FCPXMLGenerator::ValidationError::invalidTimecode(std::string_view text) {
    return {Kind::invalidTimecode, "Invalid timecode format: " + std::string(text)};
}

FCPXMLGenerator::ValidationError FCPXMLGenerator::ValidationError::missingRecordingFile(
    std::string_view fileName) {
    return {Kind::missingRecordingFile,
            "Recording incomplete \xE2\x80\x94 missing file: " + std::string(fileName)};
}

// MARK: - Configuration, time values, document

FCPXMLGenerator::FCPXMLGenerator(Configuration configuration) : configuration_(std::move(configuration)) {
    if (configuration_.frameRate <= 0) {
        throw std::invalid_argument("The timeline's frame rate must be positive.");
    }
    if (!std::isfinite(configuration_.resolution.width) || !std::isfinite(configuration_.resolution.height) ||
        configuration_.resolution.width < 0 || configuration_.resolution.height < 0) {
        throw std::invalid_argument("The timeline's resolution must be a finite, non-negative size.");
    }
}

std::string FCPXMLGenerator::nextId() { return "r" + integer(nextResourceId_++); }

Rect FCPXMLGenerator::screenClipArea(const std::optional<Rect>& screenBounds) const {
    Size screen = configuration_.resolution;
    if (configuration_.screenSize) {
        screen = *configuration_.screenSize;
    } else if (usableBounds(screenBounds)) {
        screen = screenBounds->size;
    }
    return fittedInside(screen, configuration_.resolution);
}

std::string FCPXMLGenerator::frameDuration() const {
    switch (configuration_.frameRate) {
        case 24:
            return "1001/24000s";
        case 30:
            return "1001/30000s";
        case 60:
            return "1001/60000s";
        default:
            return "1/" + integer(configuration_.frameRate) + "s";
    }
}

std::string FCPXMLGenerator::formatTime(double seconds) const {
    if (!std::isfinite(seconds)) seconds = 0;
    const std::int64_t rate = configuration_.frameRate;
    if (rate == 24 || rate == 30 || rate == 60) {
        const std::int64_t base = rate * 1000;
        const std::int64_t frames = roundToInt64(seconds * static_cast<double>(base) / 1001);
        return integer(frames * 1001) + "/" + integer(base) + "s";
    }
    const std::int64_t frames = roundToInt64(static_cast<double>(rate) * seconds);
    return integer(frames) + "/" + integer(rate) + "s";
}

double FCPXMLGenerator::framesPerSecondForCounting() const {
    switch (configuration_.frameRate) {
        case 24:
            return 23.976023976023978;
        case 30:
            return 29.97002997002997;
        case 60:
            return 59.94005994005994;
        default:
            return static_cast<double>(configuration_.frameRate);
    }
}

std::string FCPXMLGenerator::audioRateText(std::int64_t sampleRate) {
    std::string text = integer(sampleRate / 1000);
    std::int64_t rest = sampleRate % 1000;
    if (rest < 0) rest = -rest;
    if (rest != 0) {
        std::string digits = integer(rest);
        digits.insert(0, 3 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text + "k";
}

std::string FCPXMLGenerator::fcpColorValue(const CodableColor& color) {
    if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue))
        return "0 0 0";
    return fixed(color.red, 6) + " " + fixed(color.green, 6) + " " + fixed(color.blue, 6);
}

XmlElement FCPXMLGenerator::calloutParam(std::string_view name, std::string_view key,
                                         std::string_view value) {
    XmlElement param("param");
    param.setAttribute("name", std::string(name));
    param.setAttribute("key", std::string(key));
    param.setAttribute("value", std::string(value));
    return param;
}

XmlElement FCPXMLGenerator::createRootElement() const {
    XmlElement root("fcpxml");
    root.setAttribute("version", "1.11");
    return root;
}

std::string FCPXMLGenerator::serializeDocument(const XmlElement& root) { return serializeXml(root); }

std::string FCPXMLGenerator::generateTimelineXML(const OrvaneProject& project,
                                                 const std::filesystem::path& screenVideoURL,
                                                 const std::optional<std::filesystem::path>& webcamVideoURL,
                                                 const std::optional<std::filesystem::path>& cursorVideoURL,
                                                 const std::optional<CursorMetadata>& cursorMetadata,
                                                 const std::optional<Rect>& screenBounds,
                                                 const TimelineExportSettings& settings,
                                                 const std::vector<TranscriptCue>& captionCues,
                                                 const AudioTracks& audioTracks) {
    XmlElement root = createRootElement();
    root.appendChild(createTimelineResourcesElement(project, screenVideoURL, webcamVideoURL, cursorVideoURL,
                                                    settings, audioTracks));
    root.appendChild(createTimelineLibraryElement(project, webcamVideoURL.has_value(),
                                                  cursorVideoURL.has_value(), cursorMetadata, screenBounds,
                                                  settings, captionCues, audioTracks));
    return serializeDocument(root);
}

// MARK: - Resources

XmlElement FCPXMLGenerator::createMultiTrackAssetElement(std::string_view name,
                                                         const std::filesystem::path& url, double duration,
                                                         bool hasVideo, std::int64_t audioTrackCount) {
    XmlElement asset("asset");
    asset.setAttribute("id", nextId());
    asset.setAttribute("name", std::string(name));
    asset.setAttribute("uid", newUuid());
    asset.setAttribute("start", "0s");
    asset.setAttribute("duration", formatTime(duration));
    asset.setAttribute("hasVideo", hasVideo ? "1" : "0");
    asset.setAttribute("hasAudio", audioTrackCount > 0 ? "1" : "0");
    if (audioTrackCount > 0) {
        asset.setAttribute("audioSources", integer(audioTrackCount));
        asset.setAttribute("audioChannels", integer(audioTrackCount * 2));
        asset.setAttribute("audioRate", integer(configuration_.audioSampleRate));
    }
    XmlElement rep("media-rep");
    rep.setAttribute("kind", "original-media");
    rep.setAttribute("src", fileUrlText(url));
    asset.appendChild(std::move(rep));
    return asset;
}

XmlElement FCPXMLGenerator::createAssetElement(std::string_view name, const std::filesystem::path& url,
                                               double duration, bool hasVideo, bool hasAudio) {
    XmlElement asset("asset");
    asset.setAttribute("id", nextId());
    asset.setAttribute("name", std::string(name));
    asset.setAttribute("uid", newUuid());
    asset.setAttribute("start", "0s");
    asset.setAttribute("duration", formatTime(duration));
    asset.setAttribute("hasVideo", hasVideo ? "1" : "0");
    asset.setAttribute("hasAudio", hasAudio ? "1" : "0");
    if (hasAudio) {
        asset.setAttribute("audioSources", "1");
        asset.setAttribute("audioChannels", "2");
        asset.setAttribute("audioRate", integer(configuration_.audioSampleRate));
    }
    XmlElement rep("media-rep");
    rep.setAttribute("kind", "original-media");
    rep.setAttribute("src", fileUrlText(url));
    asset.appendChild(std::move(rep));
    return asset;
}

namespace {
XmlElement effect(std::string id, std::string_view name, std::string_view uid) {
    XmlElement e("effect");
    e.setAttribute("id", std::move(id));
    e.setAttribute("name", std::string(name));
    e.setAttribute("uid", std::string(uid));
    return e;
}
}  // namespace

std::vector<XmlElement> FCPXMLGenerator::createBackgroundResources(const TimelineExportSettings& settings) {
    std::vector<XmlElement> elements;
    switch (settings.backgroundStyle) {
        case BackgroundStyle::none:
            break;
        case BackgroundStyle::solidColor:
        case BackgroundStyle::gradient: {
            const bool solid = settings.backgroundStyle == BackgroundStyle::solidColor;
            std::string id = nextId();
            elements.push_back(effect(id, solid ? "Custom" : "Gradient", solid ? kSolidUid : kGradientUid));
            backgroundRefId_ = std::move(id);
            break;
        }
        case BackgroundStyle::image: {
            const std::optional<Size> size =
                settings.backgroundImageURL ? imagePixelSize(*settings.backgroundImageURL) : std::nullopt;
            if (!size) {
                log::diagnostic(
                    "⚠️ Background image missing or unreadable — exporting without a background");
                break;
            }
            const std::filesystem::path& image = *settings.backgroundImageURL;
            XmlElement format("format");
            const std::string formatId = nextId();
            format.setAttribute("id", formatId);
            format.setAttribute("name", "FFVideoFormatRateUndefined");
            format.setAttribute("width", integer(pixels(size->width)));
            format.setAttribute("height", integer(pixels(size->height)));
            format.setAttribute("colorSpace", "1-13-1");

            XmlElement asset("asset");
            const std::string assetId = nextId();
            asset.setAttribute("id", assetId);
            asset.setAttribute("name", image.stem().string());
            asset.setAttribute("uid", newUuid());
            asset.setAttribute("start", "0s");
            asset.setAttribute("duration", "0s");
            asset.setAttribute("hasVideo", "1");
            asset.setAttribute("format", formatId);
            asset.setAttribute("videoSources", "1");
            XmlElement rep("media-rep");
            rep.setAttribute("kind", "original-media");
            rep.setAttribute("src", fileUrlText(image));
            asset.appendChild(std::move(rep));

            elements.push_back(std::move(format));
            elements.push_back(std::move(asset));
            backgroundRefId_ = assetId;
            break;
        }
    }
    return elements;
}

XmlElement FCPXMLGenerator::createTimelineResourcesElement(
    const OrvaneProject& project, const std::filesystem::path& screenVideoURL,
    const std::optional<std::filesystem::path>& webcamVideoURL,
    const std::optional<std::filesystem::path>& cursorVideoURL, const TimelineExportSettings& settings,
    const AudioTracks& audioTracks) {
    // A document starts its numbering afresh.
    nextResourceId_ = 1;
    backgroundRefId_.reset();

    const std::string& name = project.name;
    const double duration = project.duration();

    XmlElement resources("resources");
    XmlElement format("format");
    format.setAttribute("id", nextId());
    format.setAttribute("name", "FFVideoFormat" + integer(pixels(configuration_.resolution.height)) + "p" +
                                    integer(configuration_.frameRate));
    format.setAttribute("frameDuration", frameDuration());
    format.setAttribute("width", integer(pixels(configuration_.resolution.width)));
    format.setAttribute("height", integer(pixels(configuration_.resolution.height)));
    format.setAttribute("colorSpace", "1-1-1 (Rec. 709)");
    resources.appendChild(std::move(format));

    resources.appendChild(
        createMultiTrackAssetElement(name + " - Screen", screenVideoURL, duration, true, audioTracks.screen));
    if (webcamVideoURL) {
        resources.appendChild(createMultiTrackAssetElement(name + " - Webcam", *webcamVideoURL, duration,
                                                           true, audioTracks.webcam));
    }
    if (cursorVideoURL) {
        resources.appendChild(createAssetElement(name + " - Cursor", *cursorVideoURL, duration, true, false));
    }
    if (webcamVideoURL) resources.appendChild(effect(nextId(), "Picture in Picture", kPictureInPictureUid));
    resources.appendChild(effect(nextId(), "Adjustment Clip", "FFAdjustmentEffect"));
    if (!project.zoomRegions.empty()) resources.appendChild(effect(nextId(), "Callout", kCalloutUid));
    for (XmlElement& element : createBackgroundResources(settings)) resources.appendChild(std::move(element));
    return resources;
}

// MARK: - Library and layouts

FCPXMLGenerator::PiPCorners FCPXMLGenerator::pipCornerCoordinates(WebcamPosition position, double scale) {
    const double s = scale;
    const double h = s * 1.33;
    switch (position) {
        case WebcamPosition::bottomRight:
            return {0.97, h + 0.03, 0.97 - s, 0.03};
        case WebcamPosition::bottomLeft:
            return {s + 0.03, h + 0.03, 0.03, 0.03};
        case WebcamPosition::topRight:
            return {0.97, 0.97, 0.97 - s, 0.97 - h};
        case WebcamPosition::topLeft:
            return {s + 0.03, 0.97, 0.03, 0.97 - h};
        case WebcamPosition::bottomCenter:
            return {0.5 + s * 0.5, h + 0.03, 0.5 - s * 0.5, 0.03};
        case WebcamPosition::topCenter:
            return {0.5 + s * 0.5, 0.97, 0.5 - s * 0.5, 0.97 - h};
    }
    return {};
}

XmlElement FCPXMLGenerator::createTimelineCursorClip(std::string_view refId, std::string_view name,
                                                     double duration, std::int64_t lane) const {
    XmlElement clip("asset-clip");
    clip.setAttribute("ref", std::string(refId));
    clip.setAttribute("offset", "0s");
    clip.setAttribute("name", std::string(name));
    clip.setAttribute("duration", formatTime(duration));
    clip.setAttribute("lane", integer(lane));
    clip.setAttribute("tcFormat", "NDF");
    return clip;
}

XmlElement FCPXMLGenerator::createTimelineWebcamClip(std::string_view refId, std::string_view pipEffectId,
                                                     std::string_view name, double duration,
                                                     const TimelineExportSettings& settings,
                                                     std::int64_t lane) const {
    XmlElement clip("asset-clip");
    clip.setAttribute("ref", std::string(refId));
    clip.setAttribute("offset", "0s");
    clip.setAttribute("name", std::string(name));
    clip.setAttribute("duration", formatTime(duration));
    clip.setAttribute("lane", integer(lane));
    clip.setAttribute("tcFormat", "NDF");
    clip.setAttribute("audioRole", "dialogue.dialogue-1");

    const PiPCorners corners = pipCornerCoordinates(settings.webcamPosition, settings.webcamScale);
    const auto number = [](double v) { return std::isfinite(v) ? json::formatNumber(v) : std::string("0"); };
    XmlElement filter("filter-video");
    filter.setAttribute("ref", std::string(pipEffectId));
    filter.setAttribute("name", "Picture in Picture");
    filter.appendChild(calloutParam("Right Top", "9999/3191888958/3191889159/3/3296647477/2",
                                    number(corners.right) + " " + number(corners.top)));
    filter.appendChild(calloutParam("Left Bottom", "9999/3191888958/3191889159/3/3296647477/3",
                                    number(corners.left) + " " + number(corners.bottom)));
    filter.appendChild(calloutParam("Roundness", "9999/3192238800/100/3296679287/2/100",
                                    fixed(settings.webcamRoundCorners ? 0.1 : 0.0, 5)));
    filter.appendChild(calloutParam("From", "9999/3192238800/100/3296680057/2/100", "8 (Center Scale)"));
    clip.appendChild(std::move(filter));
    return clip;
}

XmlElement FCPXMLGenerator::createTimelineLibraryElement(const OrvaneProject& project, bool hasWebcam,
                                                         bool hasCursor,
                                                         const std::optional<CursorMetadata>& cursorMetadata,
                                                         const std::optional<Rect>& screenBounds,
                                                         const TimelineExportSettings& settings,
                                                         const std::vector<TranscriptCue>& captionCues,
                                                         const AudioTracks& audioTracks) const {
    const std::string& name = project.name;
    const double duration = project.duration();
    const std::string durationText = formatTime(duration);

    // Identifiers recomputed from the order the resources were written in.
    const int w = hasWebcam ? 1 : 0;
    const int c = hasCursor ? 1 : 0;
    const std::string cursorId = "r" + integer(3 + w);
    const std::string pipId = "r" + integer(3 + w + c);
    const std::int64_t adjustmentNumber = 3 + 2 * w + c;
    const std::string adjustmentId = "r" + integer(adjustmentNumber);
    const std::string calloutId = "r" + integer(adjustmentNumber + 1);

    XmlElement library("library");
    XmlElement event("event");
    event.setAttribute("name", configuration_.eventName);
    event.setAttribute("uid", newUuid());
    XmlElement projectElement("project");
    projectElement.setAttribute("name", name);
    projectElement.setAttribute("uid", newUuid());
    XmlElement sequence("sequence");
    sequence.setAttribute("format", "r1");
    sequence.setAttribute("duration", durationText);
    sequence.setAttribute("tcStart", "0s");
    sequence.setAttribute("tcFormat", "NDF");
    sequence.setAttribute("audioLayout", "stereo");
    sequence.setAttribute("audioRate", audioRateText(configuration_.audioSampleRate));
    XmlElement spine("spine");

    const auto zoomClip = [&](std::int64_t lane) -> std::optional<XmlElement> {
        if (!settings.includeZoomRegions) return std::nullopt;
        if (settings.zoomEffectType == ZoomEffectType::transform) {
            return createUnifiedTransformZoomClip(project.zoomRegions, adjustmentId, lane, cursorMetadata,
                                                  screenBounds, settings, duration);
        }
        if (project.zoomRegions.empty()) return std::nullopt;
        return createUnifiedCalloutClip(project.zoomRegions, adjustmentId, calloutId, lane, cursorMetadata,
                                        screenBounds, settings);
    };

    std::optional<XmlElement> mainClip;
    if (settings.cursorRenderMode == CursorRenderMode::embedInContainer) {
        XmlElement clip("clip");
        clip.setAttribute("offset", "0s");
        clip.setAttribute("name", name + " - Screen");
        clip.setAttribute("duration", durationText);
        clip.setAttribute("tcFormat", "NDF");
        XmlElement video("video");
        video.setAttribute("ref", "r2");
        video.setAttribute("offset", "0s");
        video.setAttribute("duration", durationText);
        // One lane below the picture per audio track of the screen movie.
        for (std::int64_t source = 1; source <= audioTracks.screen; ++source) {
            XmlElement audio("audio");
            audio.setAttribute("ref", "r2");
            audio.setAttribute("lane", integer(-source));
            audio.setAttribute("offset", "0s");
            audio.setAttribute("duration", durationText);
            if (source > 1) audio.setAttribute("srcID", integer(source));
            audio.setAttribute("role", "dialogue.dialogue-" + integer(source));
            audio.setAttribute("srcCh", "1, 2");
            video.appendChild(std::move(audio));
        }
        if (hasCursor) {
            XmlElement cursor("asset-clip");
            cursor.setAttribute("ref", cursorId);
            cursor.setAttribute("lane", "1");
            cursor.setAttribute("offset", "0s");
            cursor.setAttribute("name", name + " - Cursor");
            cursor.setAttribute("duration", durationText);
            cursor.setAttribute("format", "r1");
            cursor.setAttribute("tcFormat", "NDF");
            video.appendChild(std::move(cursor));
        }
        clip.appendChild(std::move(video));
        if (auto zoom = zoomClip(2)) clip.appendChild(std::move(*zoom));
        if (hasWebcam) {
            clip.appendChild(
                createTimelineWebcamClip("r3", pipId, name + " - Webcam", duration, settings, 3));
        }
        mainClip = std::move(clip);
    } else {
        XmlElement clip("asset-clip");
        clip.setAttribute("ref", "r2");
        clip.setAttribute("offset", "0s");
        clip.setAttribute("name", name + " - Screen");
        clip.setAttribute("duration", durationText);
        clip.setAttribute("tcFormat", "NDF");
        clip.setAttribute("audioRole", "dialogue");
        if (hasCursor) clip.appendChild(createTimelineCursorClip(cursorId, name + " - Cursor", duration, 1));
        if (hasWebcam) {
            clip.appendChild(
                createTimelineWebcamClip("r3", pipId, name + " - Webcam", duration, settings, 1 + c));
        }
        if (auto zoom = zoomClip((hasWebcam ? 2 : 1) + c)) clip.appendChild(std::move(*zoom));
        mainClip = std::move(clip);
    }

    appendCaptions(*mainClip, captionCues, duration, settings);

    if (std::optional<XmlElement> background = createBackgroundClip(duration, settings)) {
        mainClip->removeAttribute("offset");
        mainClip->setAttribute("offset", "3600s");
        mainClip->setAttribute("lane", "1");
        background->appendChild(std::move(*mainClip));
        spine.appendChild(std::move(*background));
    } else {
        spine.appendChild(std::move(*mainClip));
    }

    sequence.appendChild(std::move(spine));
    projectElement.appendChild(std::move(sequence));
    event.appendChild(std::move(projectElement));
    library.appendChild(std::move(event));
    return library;
}

// MARK: - Zoom clips

std::vector<ZoomRegion> FCPXMLGenerator::trimmedRegionsForClip(const std::vector<ZoomRegion>& zoomRegions,
                                                               double clipStart, double clipDuration) {
    const double windowStart = clipStart;
    const double windowEnd = clipStart + clipDuration;
    std::vector<ZoomRegion> overlapping;
    for (const ZoomRegion& region : zoomRegions) {
        if (windowStart < region.endTime && windowEnd > region.startTime) overlapping.push_back(region);
    }
    overlapping = sortedByStart(std::move(overlapping));

    std::vector<ZoomRegion> result;
    for (const ZoomRegion& region : overlapping) {
        const double s = std::max(windowStart, region.startTime);
        const double e = std::min(windowEnd, region.endTime);
        if (e - s <= 0.05) continue;
        if (!result.empty() && s <= result.back().endTime) {
            result.back().endTime = std::max(e, result.back().endTime);
            result.back().zoomLevel = std::max(region.zoomLevel, result.back().zoomLevel);
            continue;
        }
        ZoomRegion trimmed;  // a new identifier
        trimmed.startTime = s;
        trimmed.endTime = e;
        trimmed.targetCenter = region.targetCenter;
        trimmed.zoomLevel = region.zoomLevel;
        trimmed.easing = region.easing;
        trimmed.zoomInDuration = std::min((e - s) * 0.5, region.zoomInDuration);
        trimmed.zoomOutDuration = std::min((e - s) * 0.5, region.zoomOutDuration);
        result.push_back(trimmed);
    }
    return result;
}

XmlElement FCPXMLGenerator::createUnifiedTransformZoomClip(
    const std::vector<ZoomRegion>& zoomRegions, std::string_view adjustmentEffectId, std::int64_t lane,
    const std::optional<CursorMetadata>& cursorMetadata, const std::optional<Rect>& screenBounds,
    const TimelineExportSettings& settings, double projectDuration) const {
    const double D = projectDuration;
    XmlElement clip("video");
    clip.setAttribute("ref", std::string(adjustmentEffectId));
    clip.setAttribute("lane", integer(lane));
    clip.setAttribute("offset", formatTime(0));
    clip.setAttribute("name", "Zoom");
    clip.setAttribute("start", "3600s");
    clip.setAttribute("duration", formatTime(D));
    clip.setAttribute("role", "adjustments.adjustments-1");

    const std::vector<ZoomRegion> regions = trimmedRegionsForClip(zoomRegions, 0, D);

    XmlElement transform("adjust-transform");
    transform.appendChild(linearKeyframeParam("anchor", "0 0"));
    transform.appendChild(createTransformPositionKeyframes(0, D, kMediaStart, cursorMetadata, screenBounds,
                                                           settings.zoomLevel, regions));
    transform.appendChild(linearKeyframeParam("rotation", "0"));

    XmlElement scale("param");
    scale.setAttribute("name", "scale");
    XmlElement animation("keyframeAnimation");
    const auto scaleKey = [&](double t, double value) {
        animation.appendChild(keyframe(fixed(kMediaStart + t, 2) + "s", pair(value, value, 2)));
    };
    if (!regions.empty()) {
        scaleKey(0, kOutsideScale);
        for (const ZoomRegion& region : regions) {
            const double s = region.startTime;  // the clip starts at 0
            const double e = region.endTime;
            const double W = std::max(region.zoomLevel, 1.0) * kOutsideScale;
            scaleKey(s, kOutsideScale);
            scaleKey(s + region.zoomInDuration, W);
            if (e - region.zoomOutDuration > s + region.zoomInDuration + 0.01) {
                scaleKey(e - region.zoomOutDuration, W);
            }
            scaleKey(e, kOutsideScale);
        }
        if (regions.back().endTime < D - 0.01) scaleKey(D, kOutsideScale);
    } else {
        // Without regions the whole timeline zooms in after one second and out one second
        // before its end.
        const double A = settings.zoomLevel * kOutsideScale;
        if (D >= 4) {
            scaleKey(0, kOutsideScale);
            scaleKey(1, kOutsideScale);
            scaleKey(1.5, A);
            scaleKey(D - 1.5, A);
            scaleKey(D - 1, kOutsideScale);
        } else {
            scaleKey(0, A);
        }
    }
    scale.appendChild(std::move(animation));
    transform.appendChild(std::move(scale));
    clip.appendChild(std::move(transform));
    return clip;
}

XmlElement FCPXMLGenerator::createTransformPositionKeyframes(
    double clipStart, double clipDuration, double mediaStartOffset,
    const std::optional<CursorMetadata>& cursorMetadata, const std::optional<Rect>& screenBounds,
    double zoomLevel, const std::vector<ZoomRegion>& regions) const {
    if (!regions.empty()) {
        return createRegionDrivenPositionParam(clipStart, clipDuration, mediaStartOffset, cursorMetadata,
                                               screenBounds, regions);
    }
    XmlElement param("param");
    param.setAttribute("name", "position");
    if (!cursorMetadata || !usableBounds(screenBounds)) {
        param.setAttribute("value", "0 0");
        return param;
    }
    const Rect& bounds = *screenBounds;
    const CursorPath path =
        CursorPath::designed(*cursorMetadata, static_cast<double>(configuration_.frameRate));
    const double strength = zoomLevel * kOutsideScale - 1;
    const Size span = positionSpan(screenClipArea(screenBounds), configuration_.resolution);

    struct Sample {
        double time;
        std::pair<double, double> offset;
    };
    std::vector<Sample> samples;
    const double step = 25.0 / static_cast<double>(configuration_.frameRate);
    const auto offsetAt = [&](double absolute) -> std::optional<std::pair<double, double>> {
        const std::optional<Point> p = path.position(absolute);
        if (!p) return std::nullopt;
        return offset(normalised(*p, bounds), strength, span);
    };
    for (double t = 0; t <= clipDuration; t += step) {
        if (auto o = offsetAt(clipStart + t)) samples.push_back({t, *o});
    }
    if (!samples.empty() && samples.back().time != clipDuration) {
        if (auto o = offsetAt(clipStart + clipDuration)) samples.push_back({clipDuration, *o});
    }
    if (samples.empty()) {
        param.setAttribute("value", "0 0");
        return param;
    }

    const auto text = [](const std::pair<double, double>& o) { return pair(o.first, o.second, 0); };
    XmlElement animation("keyframeAnimation");
    animation.appendChild(keyframe(fixed(mediaStartOffset, 0) + "s", "0 0"));
    animation.appendChild(keyframe(fixed(mediaStartOffset + 1, 1) + "s", "0 0"));
    const Sample* firstLate = &samples.front();
    for (const Sample& s : samples) {
        if (s.time >= 1.5) {
            firstLate = &s;
            break;
        }
    }
    animation.appendChild(keyframe(fixed(mediaStartOffset + 1.5, 1) + "s", text(firstLate->offset)));
    const double K = std::max(clipDuration - 1.5, 2.0);
    for (const Sample& s : samples) {
        if (s.time >= 1.7 && s.time <= K) {
            animation.appendChild(keyframe(fixed(mediaStartOffset + s.time, 1) + "s", text(s.offset)));
        }
    }
    const Sample* lastEarly = &samples.back();
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        if (it->time <= K) {
            lastEarly = &*it;
            break;
        }
    }
    animation.appendChild(keyframe(fixed(mediaStartOffset + K, 1) + "s", text(lastEarly->offset)));
    animation.appendChild(
        keyframe(fixed(mediaStartOffset + std::max(clipDuration - 1, 2.5), 1) + "s", "0 0"));
    param.appendChild(std::move(animation));
    return param;
}

XmlElement FCPXMLGenerator::createRegionDrivenPositionParam(
    double clipStart, double clipDuration, double mediaStartOffset,
    const std::optional<CursorMetadata>& cursorMetadata, const std::optional<Rect>& screenBounds,
    const std::vector<ZoomRegion>& regions) const {
    XmlElement param("param");
    param.setAttribute("name", "position");
    XmlElement animation("keyframeAnimation");

    const Size span = positionSpan(screenClipArea(screenBounds), configuration_.resolution);
    const bool follow = cursorMetadata && usableBounds(screenBounds);
    std::optional<CursorPath> path;
    if (follow) path = CursorPath::designed(*cursorMetadata, static_cast<double>(configuration_.frameRate));
    const auto focus = [&](double absolute, Point fallback) {
        if (path) {
            if (const std::optional<Point> p = path->position(absolute)) return normalised(*p, *screenBounds);
        }
        return fallback;
    };
    const auto key = [&](double t, std::string value) {
        animation.appendChild(keyframe(fixed(mediaStartOffset + t, 2) + "s", std::move(value)));
    };
    const auto offsetText = [&](Point f, double strength) {
        const auto [x, y] = offset(f, strength, span);
        return pair(x, y, 0);
    };

    key(0, "0 0");
    for (const ZoomRegion& region : regions) {
        const double s = region.startTime - clipStart;
        const double e = region.endTime - clipStart;
        const double n = s + region.zoomInDuration;
        const double m = e - region.zoomOutDuration;
        const double strength = std::max(std::max(region.zoomLevel, 1.0) * kOutsideScale - 1, 0.0);
        key(std::max(s, 0.0), "0 0");
        key(std::max(n, 0.0), offsetText(focus(clipStart + n, region.targetCenter), strength));
        if (m > n + 0.05) {
            for (int k = 1;; ++k) {
                const double t = n + 0.5 * k;
                if (!(t < m - 0.05)) break;
                key(std::max(t, 0.0), offsetText(focus(clipStart + t, region.targetCenter), strength));
            }
            key(std::max(m, 0.0), offsetText(focus(clipStart + m, region.targetCenter), strength));
        }
        key(std::max(e, 0.0), "0 0");
    }
    if (!regions.empty() && regions.back().endTime - clipStart < clipDuration - 0.01) {
        key(std::max(clipDuration, 0.0), "0 0");
    }
    param.appendChild(std::move(animation));
    return param;
}

XmlElement FCPXMLGenerator::createUnifiedCalloutClip(const std::vector<ZoomRegion>& zoomRegions,
                                                     std::string_view adjustmentEffectId,
                                                     std::string_view calloutEffectId, std::int64_t lane,
                                                     const std::optional<CursorMetadata>& cursorMetadata,
                                                     const std::optional<Rect>& screenBounds,
                                                     const TimelineExportSettings& settings) const {
    const std::vector<ZoomRegion> regions = sortedByStart(zoomRegions);
    const double g = regions.empty() ? 0 : regions.front().startTime;
    // The clip lasts until the latest region ends, whichever region that is.
    double L = g;
    for (const ZoomRegion& region : regions) L = std::max(L, region.endTime);

    XmlElement clip("video");
    clip.setAttribute("ref", std::string(adjustmentEffectId));
    clip.setAttribute("lane", integer(lane));
    clip.setAttribute("offset", formatTime(g));
    clip.setAttribute("name", "Zoom");
    clip.setAttribute("start", "3600s");
    clip.setAttribute("duration", formatTime(L - g));
    clip.setAttribute("role", "adjustments.adjustments-1");

    XmlElement filter("filter-video");
    filter.setAttribute("ref", std::string(calloutEffectId));
    filter.setAttribute("name", "Callout");
    filter.appendChild(calloutParam("Edit Slices", "9999/3191888958/3191889159/3/3296647477/1", "1"));
    filter.appendChild(
        calloutParam("Right Top", "9999/3191888958/3191889159/3/3296647477/2", "0.99999 0.99999"));
    filter.appendChild(
        calloutParam("Left Bottom", "9999/3191888958/3191889159/3/3296647477/3", "1e-05 1e-05"));
    filter.appendChild(
        calloutParam("Scale Method", "9999/3191888958/3191889159/3/3296647477/4", "0 (Stretch)"));
    filter.appendChild(
        createUnifiedCursorKeyframes(g, L - g, kMediaStart, cursorMetadata, screenBounds, settings));
    filter.appendChild(calloutParam("Input Points", "9999/3191888958/3191889159/3/3296715290/10003", "1"));
    // A percentage: 2.3 is 230, not the 229 that truncating 229.99999999999997 would give.
    filter.appendChild(calloutParam("Inset Scale", "9999/3191888958/3191889159/3/3296715989/2",
                                    integer(roundToInt64(settings.zoomLevel * 100))));
    filter.appendChild(calloutParam("Roundness", "9999/3192238800/100/3296679287/2/100", "0"));
    filter.appendChild(calloutParam("BG Original Blur", "9999/3192238800/100/3296700907/2/100",
                                    fixed(settings.backgroundBlur, 4)));
    filter.appendChild(calloutParam("BG Original Mix", "9999/3192238800/100/3296845916/2/100", "1"));
    filter.appendChild(calloutParam("BG Color Mix", "9999/3296693604/3296693605/2/353/113/141",
                                    fixed(settings.backgroundDarken, 4)));
    clip.appendChild(std::move(filter));
    return clip;
}

XmlElement FCPXMLGenerator::createUnifiedCursorKeyframes(double clipStart, double clipDuration,
                                                         double mediaStartOffset,
                                                         const std::optional<CursorMetadata>& cursorMetadata,
                                                         const std::optional<Rect>& screenBounds,
                                                         const TimelineExportSettings& settings) const {
    XmlElement param("param");
    param.setAttribute("name", "Callout Origin");
    param.setAttribute("key", "9999/3191888958/3191889159/3/3296715290/2");
    if (!cursorMetadata || !usableBounds(screenBounds)) {
        param.setAttribute("value", "0.5 0.5");
        return param;
    }
    const Rect& bounds = *screenBounds;
    const Rect area = screenClipArea(screenBounds);
    const CursorPath path =
        CursorPath::designed(*cursorMetadata, static_cast<double>(configuration_.frameRate));
    // The origin is a point of the frame; the cursor's place on the screen is moved into the area
    // the screen clip takes there.
    const auto sampleAt = [&](double absolute) -> std::optional<Point> {
        const std::optional<Point> p = path.position(absolute);
        if (!p) return std::nullopt;
        Point n = normalised(*p, bounds);
        if (!settings.allowBlackBorders) {
            n.x = std::clamp(n.x, 0.1, 0.9);
            n.y = std::clamp(n.y, 0.1, 0.9);
        }
        return inFrame(n, area, configuration_.resolution);
    };
    std::vector<std::pair<double, Point>> samples;
    const double step = 10.0 / static_cast<double>(configuration_.frameRate);
    for (double t = 0; t <= clipDuration; t += step) {
        if (auto n = sampleAt(clipStart + t)) samples.emplace_back(t, *n);
    }
    if (!samples.empty() && samples.back().first != clipDuration) {
        if (auto n = sampleAt(clipStart + clipDuration)) samples.emplace_back(clipDuration, *n);
    }
    if (samples.empty()) {
        param.setAttribute("value", "0.5 0.5");
    } else if (samples.size() == 1) {
        param.setAttribute("value", pair(samples.front().second.x, samples.front().second.y, 4));
    } else {
        XmlElement animation("keyframeAnimation");
        for (const auto& [t, n] : samples) {
            animation.appendChild(keyframe(formatTime(mediaStartOffset + t), pair(n.x, n.y, 4)));
        }
        param.appendChild(std::move(animation));
    }
    return param;
}

// MARK: - Captions and background

std::int64_t FCPXMLGenerator::nextFreeLane(const XmlElement& element) {
    std::optional<std::int64_t> greatest;
    for (const XmlElement* child : element.childElements()) {
        const std::optional<std::string> lane = child->attribute("lane");
        std::int64_t value = 0;
        if (!lane || !timeline::parseInteger(*lane, value)) continue;
        greatest = greatest ? std::max(*greatest, value) : value;
    }
    if (!greatest || *greatest < 0) return 1;
    return *greatest + 1;
}

XmlElement FCPXMLGenerator::createCaptionElement(std::string_view text, std::int64_t lane,
                                                 std::int64_t offsetFrames, std::int64_t durationFrames,
                                                 std::string_view role, std::string_view styleId) const {
    const double f = framesPerSecondForCounting();
    XmlElement caption("caption");
    caption.setAttribute("lane", integer(lane));
    caption.setAttribute("offset", formatTime(static_cast<double>(offsetFrames) / f));
    caption.setAttribute("name", std::string(text));
    caption.setAttribute("start", "3600s");
    caption.setAttribute("duration", formatTime(static_cast<double>(durationFrames) / f));
    caption.setAttribute("role", std::string(role));

    XmlElement textElement("text");
    textElement.setAttribute("placement", "bottom");
    XmlElement style("text-style");
    style.setAttribute("ref", std::string(styleId));
    style.appendText(std::string(text));
    textElement.appendChild(std::move(style));
    caption.appendChild(std::move(textElement));

    XmlElement definition("text-style-def");
    definition.setAttribute("id", std::string(styleId));
    XmlElement look("text-style");
    look.setAttribute("font", ".AppleSystemUIFont");
    look.setAttribute("fontSize", "13");
    look.setAttribute("fontFace", "Regular");
    look.setAttribute("fontColor", "1 1 1 1");
    look.setAttribute("backgroundColor", "0 0 0 1");
    definition.appendChild(std::move(look));
    caption.appendChild(std::move(definition));
    return caption;
}

void FCPXMLGenerator::appendCaptions(XmlElement& parent, const std::vector<TranscriptCue>& cues,
                                     double timelineDuration, const TimelineExportSettings& settings) const {
    if (!settings.includeCaptions || cues.empty()) return;

    std::string language = settings.captionLocale;
    std::replace(language.begin(), language.end(), '_', '-');
    language = timeline::trimmed(xmlSafeText(language));
    if (language.empty()) language = "en";
    const std::string role = "iTT?captionFormat=ITT." + language;

    const double f = framesPerSecondForCounting();
    if (!std::isfinite(timelineDuration)) return;
    const std::int64_t total = roundToInt64(timelineDuration * f);
    if (total < 1) return;

    const std::int64_t baseLane = nextFreeLane(parent);
    std::vector<const TranscriptCue*> ordered;
    for (const TranscriptCue& cue : cues) ordered.push_back(&cue);
    std::stable_sort(ordered.begin(), ordered.end(), [](const TranscriptCue* a, const TranscriptCue* b) {
        return a->startTime < b->startTime;
    });

    std::vector<std::int64_t> laneEnds;
    int styleNumber = 1;
    for (const TranscriptCue* cue : ordered) {
        // Characters XML cannot hold are dropped first, so a cue made only of them is empty.
        const std::string text = timeline::trimmed(xmlSafeText(cue->text));
        if (text.empty()) continue;
        if (!std::isfinite(cue->startTime)) continue;
        std::int64_t s = roundToInt64(cue->startTime * f);
        if (s < 0) s = 0;
        if (s >= total) continue;
        const double length = std::isfinite(cue->duration) ? std::max(cue->duration, 0.0) : 0.0;
        std::int64_t e = roundToInt64((cue->startTime + length) * f);
        e = std::min(std::max(e, s + 1), total);

        std::size_t j = 0;
        while (j < laneEnds.size() && laneEnds[j] > s) ++j;
        if (j < laneEnds.size()) {
            laneEnds[j] = e;
        } else {
            laneEnds.push_back(e);
        }
        parent.appendChild(createCaptionElement(text, baseLane + static_cast<std::int64_t>(j), s, e - s, role,
                                                "ts" + integer(styleNumber)));
        ++styleNumber;
    }
}

std::optional<XmlElement> FCPXMLGenerator::createBackgroundClip(
    double duration, const TimelineExportSettings& settings) const {
    if (settings.backgroundStyle == BackgroundStyle::none || !backgroundRefId_) return std::nullopt;
    XmlElement clip("video");
    clip.setAttribute("ref", *backgroundRefId_);
    clip.setAttribute("offset", "0s");
    clip.setAttribute("name", "Background");
    clip.setAttribute("start", "3600s");
    clip.setAttribute("duration", formatTime(duration));
    switch (settings.backgroundStyle) {
        case BackgroundStyle::solidColor:
            clip.appendChild(
                calloutParam("Color", "9999/10008/10006/2/1/1", fcpColorValue(settings.backgroundColor)));
            break;
        case BackgroundStyle::gradient:
            clip.appendChild(calloutParam("Color 1", "9999/1002966480/1002966534/2/1/1",
                                          fcpColorValue(settings.backgroundGradientStartColor)));
            clip.appendChild(calloutParam("Color 2", "9999/1002966480/1002966544/2/1/1",
                                          fcpColorValue(settings.backgroundGradientEndColor)));
            break;
        case BackgroundStyle::image: {
            XmlElement conform("adjust-conform");
            conform.setAttribute("type", "fill");
            clip.appendChild(std::move(conform));
            break;
        }
        case BackgroundStyle::none:
            break;
    }
    return clip;
}

}  // namespace vistrel
