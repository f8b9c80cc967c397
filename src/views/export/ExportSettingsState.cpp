#include "views/export/ExportSettingsState.h"

#include "core/recording/ScreenBounds.h"
#include "views/components/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vistrel {

namespace {

bool usableSize(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

bool usableRect(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && usableSize(r.size.width, r.size.height);
}

// The first rectangle that can stand for the recorded area when the cursor says nothing usable.
Rect fallbackBounds(Size video, const std::vector<Rect>& screens) {
    if (usableSize(video.width, video.height)) return {{0, 0}, video};
    if (!screens.empty() && usableRect(screens.front())) return screens.front();
    return {{0, 0}, {1, 1}};
}

std::string twoDigits(long long value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

}  // namespace

std::string_view displayName(CaptionLanguage language) {
    switch (language) {
        case CaptionLanguage::englishUS:
            return "English (US)";
        case CaptionLanguage::englishUK:
            return "English (UK)";
        case CaptionLanguage::german:
            return "Deutsch";
        case CaptionLanguage::french:
            return "Français";
        case CaptionLanguage::spanish:
            return "Español";
        case CaptionLanguage::italian:
            return "Italiano";
        case CaptionLanguage::portugueseBR:
            return "Português (BR)";
    }
    return {};
}

CaptionLanguage captionLanguage(std::string_view captionLocale) {
    return fromRawValue<CaptionLanguage>(captionLocale).value_or(CaptionLanguage::englishUS);
}

std::string speechModelMissingText(std::string_view captionLocale,
                                   const platform::SpeechModelLocation& location) {
    const auto language = fromRawValue<CaptionLanguage>(captionLocale);
    const std::string name = language ? std::string(displayName(*language)) : std::string(captionLocale);
    const std::string folder = location.folder.string();
    if (location.setByEnvironment)
        return "The speech model for " + name + " is missing. Install it in " + folder +
               " (in the folder VISTREL_SPEECH_MODEL_DIR names).";
    return "The speech model for " + name + " is missing. Install it in " + folder +
           ", or set VISTREL_SPEECH_MODEL_DIR to the folder that holds your speech models.";
}

CaptionSpeechStatus captionSpeechStatus(const ExportSettingsState& state) {
    if (!state.speechAuthorized) return CaptionSpeechStatus::permissionRequired;
    return state.speechModelInstalled ? CaptionSpeechStatus::allowed : CaptionSpeechStatus::modelMissing;
}

std::string_view qualityDescription(ExportQualityPreset preset) {
    switch (preset) {
        case ExportQualityPreset::web:
            return "720p, 30fps — smallest FCP timeline, fastest to work with";
        case ExportQualityPreset::social:
            return "1080p, 30fps — standard for most platforms";
        case ExportQualityPreset::max:
            return "Native resolution & frame rate — best quality";
    }
    return {};
}

std::string formatDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "0:00";
    // Whole seconds, the fraction dropped, as the recordings list counts them: a 4.72 s movie
    // reads 00:04 here and 0:04 there.
    const long long whole = static_cast<long long>(std::min(seconds, 1e15));
    return twoDigits(whole / 60) + ":" + twoDigits(whole % 60);
}

std::string formatResolution(Size size) {
    if (!(size.width > 0) || !std::isfinite(size.width) || !std::isfinite(size.height)) return "...";
    return std::to_string(static_cast<long long>(size.width)) + "x" +
           std::to_string(static_cast<long long>(std::max(0.0, size.height)));
}

std::string unplayableRecordingText(const std::string& reason) {
    std::string text = "This recording cannot be played. " + reason;
    if (!reason.empty() && reason.back() != '.') text += '.';
    return text;
}

std::string gifProgressText(double fraction) {
    return "Exporting GIF… " + views::percentText(std::clamp(fraction, 0.0, 1.0));
}

std::string cursorScaleText(double scale) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, scale, std::chars_format::fixed, 1);
    if (ec != std::errc{}) return "x";
    return std::string(buffer, end) + "x";
}

ExportService::ExportConfiguration exportConfiguration(ExportQualityPreset preset, Size movieResolution) {
    ExportService::ExportConfiguration configuration;
    configuration.format = ExportService::ExportFormat::prores422HQ;
    configuration.bitrate = 10'000'000;
    configuration.includeFCPXML = true;
    configuration.separateTracks = true;
    switch (preset) {
        case ExportQualityPreset::web:
            configuration.resolution = {1280, 720};
            configuration.frameRate = 30;
            break;
        case ExportQualityPreset::social:
            configuration.resolution = {1920, 1080};
            configuration.frameRate = 30;
            break;
        case ExportQualityPreset::max:
            configuration.resolution = movieResolution;
            configuration.frameRate = 50;
            break;
    }
    return configuration;
}

std::filesystem::path gifOutputURL(const std::filesystem::path& recordingFolder) {
    std::filesystem::path folder = recordingFolder;
    if (folder.filename().empty()) folder = folder.parent_path();  // a trailing separator
    return folder / (folder.filename().string() + ".gif");
}

Rect inferScreenBounds(const CursorMetadata& track, Size videoResolution, const std::vector<Rect>& screens) {
    recording::ScreenBoundsOptions options;
    options.preferBusiestScreen = false;
    const Rect guess = recording::guessScreenBounds(track, screens, videoResolution, options).bounds;
    return usableRect(guess) ? guess : fallbackBounds(videoResolution, screens);
}

BarRow gifBarRow(const ExportSettingsState& state) {
    if (state.isExportingGIF) return BarRow::running;
    if (state.gifExportResultURL) return BarRow::finished;
    if (state.gifErrorMessage) return BarRow::failed;
    return BarRow::idle;
}

BarRow quickExportRow(const ExportSettingsState& state) {
    if (state.isQuickExporting) return BarRow::running;
    if (state.quickExportResultURL) return BarRow::finished;
    if (state.quickErrorMessage) return BarRow::failed;
    return BarRow::idle;
}

BarRow timelineBarRow(const ExportSettingsState& state) {
    if (state.isExporting) return BarRow::running;
    if (state.exportResult) return BarRow::finished;
    if (state.errorMessage) return BarRow::failed;
    return BarRow::idle;
}

bool canStartGIFExport(const ExportSettingsState& state) { return !state.isExporting; }

bool canStartQuickExport(const ExportSettingsState& state) {
    return !state.isExporting && !state.isExportingGIF;
}

std::vector<FilterChipSpec> filterChips(const ExportSettingsState& state) {
    std::vector<FilterChipSpec> chips;
    auto add = [&](ExportSettingsTab tab, std::string label, std::string icon, bool enabled) {
        chips.push_back({tab, std::move(label), std::move(icon), state.activeTab == tab, enabled});
    };
    const auto& s = state.settings;
    if (state.hasWebcam) add(ExportSettingsTab::webcam, "Webcam", "camera", true);
    if (state.hasCursorMetadata)
        add(ExportSettingsTab::cursor, "Cursor", "cursorarrow", s.includeCursorVideo);
    add(ExportSettingsTab::zoom, "Zoom", "plus.magnifyingglass", s.includeZoomRegions);
    add(ExportSettingsTab::background, "Background", "photo.on.rectangle.angled",
        s.backgroundStyle != BackgroundStyle::none);
    add(ExportSettingsTab::captions, "Captions", "captions.bubble", s.includeCaptions);
    add(ExportSettingsTab::quality, std::string(rawValue(state.qualityPreset)), "slider.horizontal.3", true);
    return chips;
}

std::optional<ExportSettingsTab> toggledTab(std::optional<ExportSettingsTab> active,
                                            ExportSettingsTab clicked) {
    if (active == clicked) return std::nullopt;
    return clicked;
}

std::vector<QuickOptionSpec> quickExportOptions(const ExportSettingsState& state) {
    auto option = [](std::string title, bool QuickExportSettings::*field, bool available, std::string help) {
        if (!available) help += "\n\nNot available for this recording.";
        return QuickOptionSpec{std::move(title), field, available, std::move(help)};
    };
    return {
        option("Cursor", &QuickExportSettings::bakeCursor, state.hasCursorMetadata,
               "Burns cursor, click ripples and keyboard badges into the picture."),
        option("Zoom", &QuickExportSettings::applyZoom, state.hasCursorMetadata,
               "Applies the auto-zoom on clicks as a real crop, not as an editable Final Cut effect."),
        option("Background", &QuickExportSettings::applyBackground,
               state.settings.backgroundStyle != BackgroundStyle::none,
               "Renders the background from the Background tab behind a padded picture."),
        option("Webcam", &QuickExportSettings::includeWebcam, state.hasWebcam,
               "Composites the webcam in as a picture-in-picture inset."),
        option("Captions", &QuickExportSettings::burnCaptions, true,
               "Transcribes the audio and burns the captions in permanently. Slow on long recordings."),
        option("Mix audio", &QuickExportSettings::mixAudio, true,
               "Merges system, secondary and microphone audio into one track. Without this most players only "
               "play the first track."),
    };
}

QRectF webcamSquare(WebcamPosition position, QSizeF preview, double webcamScale) {
    const double w = preview.width(), h = preview.height();
    const double side = w * webcamScale, margin = w * 0.02;
    double x = 0, y = 0;
    switch (position) {
        case WebcamPosition::bottomRight:
            x = w - side - margin, y = h - side - margin;
            break;
        case WebcamPosition::bottomLeft:
            x = margin, y = h - side - margin;
            break;
        case WebcamPosition::topRight:
            x = w - side - margin, y = margin;
            break;
        case WebcamPosition::topLeft:
            x = margin, y = margin;
            break;
        case WebcamPosition::bottomCenter:
            x = (w - side) / 2, y = h - side - margin;
            break;
        case WebcamPosition::topCenter:
            x = (w - side) / 2, y = margin;
            break;
    }
    return {x, y, side, side};
}

double webcamCornerRadius(double side, bool roundCorners) { return roundCorners ? side * 0.15 : 8; }

bool showsBackgroundZoomWarning(const TimelineExportSettings& settings) {
    return settings.backgroundStyle != BackgroundStyle::none && settings.includeZoomRegions &&
           settings.cursorRenderMode == CursorRenderMode::overlay;
}

std::string_view backgroundStyleNote(BackgroundStyle style) {
    switch (style) {
        case BackgroundStyle::none:
            return "Padding around the recording stays black";
        case BackgroundStyle::solidColor:
            return "FCP 'Custom' solid generator — editable after import";
        case BackgroundStyle::gradient:
            return "FCP 'Gradient' texture generator — editable after import";
        case BackgroundStyle::image:
            return "Your own image file, scaled to fill the frame";
    }
    return {};
}

}  // namespace vistrel
