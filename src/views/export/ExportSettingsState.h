#pragma once

// The export window's per-recording state as a plain value, its three enumerations and the
// pure functions the view and the runs compute from it. No widgets, no threads: everything
// here can be checked on its own.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QRectF>
#include <QSizeF>

#include "core/editor/AutoZoomService.h"
#include "core/editor/CursorMetadata.h"
#include "core/export/quickexport/QuickExportSettings.h"
#include "core/export/timeline/ExportService.h"
#include "core/platform/speech/SpeechRecognizer.h"
#include "core/support/EnumText.h"
#include "core/support/Geometry.h"
#include "core/timeline/TimelineExportSettings.h"

namespace vistrel {

// The six settings panels, in chip order.
enum class ExportSettingsTab { webcam, cursor, zoom, background, captions, quality };
// The timeline export's quality.
enum class ExportQualityPreset { web, social, max };
// The caption languages; the raw text is the locale identifier kept in captionLocale.
enum class CaptionLanguage { englishUS, englishUK, german, french, spanish, italian, portugueseBR };

template <>
struct EnumTextTable<ExportSettingsTab> {
    static constexpr std::array<std::pair<ExportSettingsTab, std::string_view>, 6> rows = {{
        {ExportSettingsTab::webcam, "Webcam"},
        {ExportSettingsTab::cursor, "Cursor"},
        {ExportSettingsTab::zoom, "Zoom"},
        {ExportSettingsTab::background, "Background"},
        {ExportSettingsTab::captions, "Captions"},
        {ExportSettingsTab::quality, "Quality"},
    }};
};
template <>
struct EnumTextTable<ExportQualityPreset> {
    static constexpr std::array<std::pair<ExportQualityPreset, std::string_view>, 3> rows = {{
        {ExportQualityPreset::web, "Web"},
        {ExportQualityPreset::social, "Social"},
        {ExportQualityPreset::max, "Max"},
    }};
};
template <>
struct EnumTextTable<CaptionLanguage> {
    static constexpr std::array<std::pair<CaptionLanguage, std::string_view>, 7> rows = {{
        {CaptionLanguage::englishUS, "en-US"},
        {CaptionLanguage::englishUK, "en-GB"},
        {CaptionLanguage::german, "de-DE"},
        {CaptionLanguage::french, "fr-FR"},
        {CaptionLanguage::spanish, "es-ES"},
        {CaptionLanguage::italian, "it-IT"},
        {CaptionLanguage::portugueseBR, "pt-BR"},
    }};
};
// The text the caption picker shows for a language ("English (US)", "Deutsch", …).
std::string_view displayName(CaptionLanguage language);
// The language the picker shows for a stored locale text: its case, else English (US).
CaptionLanguage captionLanguage(std::string_view captionLocale);
// The Quality tab's line under the preset.
std::string_view qualityDescription(ExportQualityPreset preset);
// What the Captions tab says about speech recognition: allowed, a permission to ask for, or a
// model to install (the permission comes first: without it no model helps).
enum class CaptionSpeechStatus { allowed, permissionRequired, modelMissing };
// The Captions tab's line when the caption language's model is missing: which language, and the
// folder its model goes in.
std::string speechModelMissingText(std::string_view captionLocale,
                                   const platform::SpeechModelLocation& location);

// Everything the export window keeps about one recording: options, the three runs and the
// recording's facts. The player and the webcam picture live beside it in the model.
struct ExportSettingsState {
    TimelineExportSettings settings;
    ExportQualityPreset qualityPreset = ExportQualityPreset::max;
    bool isExporting = false;
    double exportProgress = 0;
    std::string exportStatus;
    bool speechAuthorized = false;      // the platform lets this application recognise speech
    bool speechModelInstalled = false;  // the recogniser's model for the caption language is here
    platform::SpeechModelLocation speechModelLocation;  // where that model belongs
    std::optional<std::string> captionWarning;
    std::optional<ExportService::TimelineExportResult> exportResult;
    std::optional<std::string> errorMessage;
    bool isExportingGIF = false;
    double gifExportProgress = 0;
    std::optional<std::filesystem::path> gifExportResultURL;
    std::optional<std::string> gifErrorMessage;
    QuickExportSettings quickSettings;
    bool isQuickExporting = false;
    double quickExportProgress = 0;
    std::string quickExportStatus;
    std::optional<std::filesystem::path> quickExportResultURL;
    std::vector<std::string> quickExportWarnings;
    std::optional<std::string> quickErrorMessage;
    double duration = 0;  // seconds of screen.mov
    // Why screen.mov cannot be played (missing, not a movie, no picture), once its facts were read.
    std::optional<std::string> screenMovieFailure;
    Size resolution;  // pixels, natural size of screen.mov's picture
    bool hasWebcam = false;
    bool hasCursorMetadata = false;
    bool hasSystemAudio = false;
    bool hasSecondaryAudio = false;
    bool hasMicrophoneAudio = false;
    std::optional<ExportSettingsTab> activeTab;
};

// --- Texts ---

// "01:15" for 75 s, "62:05" for 3725 s, "00:04" for 4.72 s (whole seconds); "0:00" for a duration that is not
// a number ≥ 0.
std::string formatDuration(double seconds);
// "1920x1080" (fractions dropped); "..." while the width is not above 0.
std::string formatResolution(Size size);
// The preview's sentence for a recording whose screen movie cannot be played, with the reason
// (the media core's, which names the file): "This recording cannot be played. Could not open
// /…/screen.mov: Invalid data found when processing input."
std::string unplayableRecordingText(const std::string& reason);
// "Exporting GIF… 42%": the whole percentage of the progress (0 to 1), truncated.
std::string gifProgressText(double fraction);
// "1.5x" for the cursor size.
std::string cursorScaleText(double scale);

// --- What the runs are given ---

// The timeline export's configuration for a preset; `max` keeps the movie's size, always 50 fps.
ExportService::ExportConfiguration exportConfiguration(ExportQualityPreset preset, Size movieResolution);
// The output of the GIF run: "<folder name>.gif" inside the folder (the full name kept).
std::filesystem::path gifOutputURL(const std::filesystem::path& recordingFolder);

// The screen rectangle the cursor positions refer to when recording_info.json cannot say
// (recording::guessScreenBounds without its busiest-screen step): (0, 0, video size) without
// cursor samples; else the first of `screens` whose frame, widened by 50 points, holds every
// position; else the positions' box grown by 10 % and widened to the video's aspect. Never
// empty and never non-finite: what cannot be measured (a video of height 0, positions that are
// not numbers) falls back to (0, 0, video size), then to the first screen, then (0, 0, 1, 1).
Rect inferScreenBounds(const CursorMetadata& track, Size videoResolution, const std::vector<Rect>& screens);

// The Captions tab's speech line for the state's speech fields.
CaptionSpeechStatus captionSpeechStatus(const ExportSettingsState& state);

// --- Which row each bar shows ---

enum class BarRow { idle, running, finished, failed };
BarRow gifBarRow(const ExportSettingsState& state);
BarRow quickExportRow(const ExportSettingsState& state);
BarRow timelineBarRow(const ExportSettingsState& state);
// The two start rules: a quick export waits for the timeline and GIF runs, a GIF run for the
// timeline run; the timeline export is never blocked.
bool canStartGIFExport(const ExportSettingsState& state);
bool canStartQuickExport(const ExportSettingsState& state);

// --- Chips ---

struct FilterChipSpec {
    ExportSettingsTab tab;
    std::string label;
    std::string icon;
    bool isActive = false;
    bool isEnabled = false;  // the green dot: the tab's feature is on
};
// The chips the bar shows, in order (Webcam only with a webcam movie, Cursor only with a track).
std::vector<FilterChipSpec> filterChips(const ExportSettingsState& state);
// The tab open after a chip click: closed when it was open, else the chip's.
std::optional<ExportSettingsTab> toggledTab(std::optional<ExportSettingsTab> active,
                                            ExportSettingsTab clicked);

// --- Quick export options ---

struct QuickOptionSpec {
    std::string title;
    bool QuickExportSettings::*field;
    bool available = true;
    std::string help;  // the tooltip, with the "not available" note when it is not
};
// Row 1 (Cursor, Zoom, Background) then row 2 (Webcam, Captions, Mix audio).
std::vector<QuickOptionSpec> quickExportOptions(const ExportSettingsState& state);

// --- Webcam overlay geometry, in preview points (origin top left, y down) ---

// The square of side W × scale that stands for the webcam at `position`, 2 % of W from the edges.
QRectF webcamSquare(WebcamPosition position, QSizeF preview, double webcamScale);
// The picture's corner radius: 15 % of its side when rounded, else 8.
double webcamCornerRadius(double side, bool roundCorners);

// The warning of the Background tab: a background, automatic zoom and the overlay cursor mode.
bool showsBackgroundZoomWarning(const TimelineExportSettings& settings);
std::string_view backgroundStyleNote(BackgroundStyle style);

}  // namespace vistrel
