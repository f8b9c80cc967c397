#pragma once

// The one record of export options of the whole system: where the webcam picture sits, how the
// cursor layer is drawn, how automatic zoom is applied, what lies behind the recording and
// whether captions are made. Edited by the export window, read by the timeline writer, the
// quick export and the basic FCPXML of every recording. Never stored.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/editor/AutoZoomService.h"
#include "core/editor/CodableColor.h"
#include "core/editor/CursorSmoothingLevel.h"
#include "core/support/EnumText.h"

namespace vistrel {

enum class WebcamPosition { bottomRight, bottomLeft, topRight, topLeft, bottomCenter, topCenter };
enum class CursorRenderMode { overlay, embedInContainer };
enum class ZoomEffectType { callout, transform };
enum class BackgroundStyle { none, solidColor, gradient, image };
enum class ClickHighlightColor { yellow, blue, red, green, white, custom };

// Each option enumeration has a raw text (also the text the export window shows), a
// construction from exactly that text (`fromRawValue<E>`; any other text gives none) and the
// list of its cases in declaration order (`allCases<E>()`).
template <>
struct EnumTextTable<WebcamPosition> {
    static constexpr std::array<std::pair<WebcamPosition, std::string_view>, 6> rows = {{
        {WebcamPosition::bottomRight, "Bottom Right"},
        {WebcamPosition::bottomLeft, "Bottom Left"},
        {WebcamPosition::topRight, "Top Right"},
        {WebcamPosition::topLeft, "Top Left"},
        {WebcamPosition::bottomCenter, "Bottom Center"},
        {WebcamPosition::topCenter, "Top Center"},
    }};
};
template <>
struct EnumTextTable<CursorRenderMode> {
    static constexpr std::array<std::pair<CursorRenderMode, std::string_view>, 2> rows = {{
        {CursorRenderMode::overlay, "Overlay"},
        {CursorRenderMode::embedInContainer, "Container"},
    }};
};
template <>
struct EnumTextTable<ZoomEffectType> {
    static constexpr std::array<std::pair<ZoomEffectType, std::string_view>, 2> rows = {{
        {ZoomEffectType::callout, "Callout"},
        {ZoomEffectType::transform, "Transform"},
    }};
};
template <>
struct EnumTextTable<BackgroundStyle> {
    static constexpr std::array<std::pair<BackgroundStyle, std::string_view>, 4> rows = {{
        {BackgroundStyle::none, "None"},
        {BackgroundStyle::solidColor, "Solid"},
        {BackgroundStyle::gradient, "Gradient"},
        {BackgroundStyle::image, "Image"},
    }};
};
template <>
struct EnumTextTable<ClickHighlightColor> {
    static constexpr std::array<std::pair<ClickHighlightColor, std::string_view>, 6> rows = {{
        {ClickHighlightColor::yellow, "Yellow"},
        {ClickHighlightColor::blue, "Blue"},
        {ClickHighlightColor::red, "Red"},
        {ClickHighlightColor::green, "Green"},
        {ClickHighlightColor::white, "White"},
        {ClickHighlightColor::custom, "Custom"},
    }};
};
// The click highlight's colour: the named system colour at alpha 0.4. `custom` has no colour
// of its own anywhere in the system and draws in the same yellow as `yellow`.
CodableColor color(ClickHighlightColor highlight);

struct TimelineExportSettings {
    WebcamPosition webcamPosition = WebcamPosition::bottomRight;
    double webcamScale = 0.15;  // fraction of the frame width
    bool webcamRoundCorners = true;
    bool includeCursorVideo = true;
    CursorRenderMode cursorRenderMode = CursorRenderMode::embedInContainer;
    double cursorScale = 1.5;
    CursorSmoothingLevel cursorSmoothing = CursorSmoothingLevel::cinematic;
    bool showClickHighlight = true;
    double clickHighlightRadius = 30.0;  // points
    ClickHighlightColor clickHighlightColor = ClickHighlightColor::blue;
    bool enableCursorSway = false;
    bool includeZoomRegions = true;
    ZoomEffectType zoomEffectType = ZoomEffectType::transform;
    double zoomLevel = 2.0;
    double backgroundBlur = 0.07;
    double backgroundDarken = 0.98;
    bool smartZoom = true;
    bool zoomOutFreeze = true;
    bool allowBlackBorders = true;
    BackgroundStyle backgroundStyle = BackgroundStyle::none;
    CodableColor backgroundColor{0.09, 0.10, 0.13, 1.0};
    CodableColor backgroundGradientStartColor{0.16, 0.22, 0.55, 1.0};
    CodableColor backgroundGradientEndColor{0.72, 0.31, 0.52, 1.0};
    std::optional<std::filesystem::path> backgroundImageURL;  // an image file
    bool includeCaptions = false;
    std::string captionLocale = "en-US";
};

// The automatic zoom run before an export with these options (the timeline export from the
// export window and the quick export): the options' level, smart zoom and zoom-out freeze,
// fixed ramps (0.4 s), hold (1.5 s), padding and spacing.
AutoZoomService::Configuration autoZoomConfiguration(const TimelineExportSettings& settings);

}  // namespace vistrel
