#pragma once

// The recorder bar's small rules, free of widgets and devices: capture sources, the shortened
// device names of the indicators, the indicators' widths, the level meter's fraction, the
// device symbols of the pickers and the texts of a display row.

#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "core/capture/CaptureEngine.h"

namespace vistrel::views {

// What the bar records, stored by its raw text under "OrvaneVistrel.selectedSourceRaw".
enum class CaptureSource { display, window, area };
QString rawValue(CaptureSource source);
// No value for a text that names no source.
std::optional<CaptureSource> captureSourceFromRawValue(const QString& text);
inline constexpr CaptureSource allCaptureSources[] = {CaptureSource::display, CaptureSource::window,
                                                      CaptureSource::area};

// Length of a text in user-perceived characters (grapheme clusters).
int perceivedLength(const QString& text);
// The first `count` user-perceived characters of a text.
QString perceivedPrefix(const QString& text, int count);

// The camera indicator's caption: "MacBook..." for a built-in camera, names of 13 or more
// characters cut to 9 followed by "...".
QString shortenedWebcamName(const QString& localizedName);
// The microphone indicator's caption: "Built-in" for a MacBook microphone, names of 16 or more
// characters cut to 12 followed by "...".
QString shortenedMicrophoneName(const QString& localizedName);

// The width of a media indicator in points.
double mediaIndicatorWidth(bool compactMode, bool showChevron, bool isActive,
                           const std::optional<QString>& deviceName);
// The part of the level meter that is filled: the level clamped to 0…1, 0 for non-finite levels.
double levelMeterFraction(float level);

// Symbols of the device rows, chosen from the lower-cased name by ordered substring tables.
QString microphoneIcon(const QString& localizedName);
QString webcamIcon(const QString& localizedName);
QString audioInputIcon(const QString& localizedName);

// A screen as the windowing system describes it, for naming displays.
struct ScreenFacts {
    QString name;           // the output's name ("HDMI-1"), the same as the display's name
    QString localizedName;  // what the user calls it (the monitor's model), may be empty
    double refreshRate = 0;
};
// True for outputs that are a laptop's own panel (eDP, LVDS, DSI connectors).
bool isBuiltInDisplay(const CaptureDisplay& display);

struct DisplayInfo {
    QString name;
    QString resolution;  // "1920×1080"
    long long fps = 60;
    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};
// The texts of a display picker row. The screen whose name equals the display's gives the
// name (its model, when not empty) and the refresh rate; otherwise "Built-in Display" for a
// laptop's panel, else the display's own output name, and "Display <id>" only without one.
// Rates are truncated; no rate (0) counts as 60.
DisplayInfo getDisplayInfo(const CaptureDisplay& display, const std::vector<ScreenFacts>& screens);
// The screens of the running application (QGuiApplication::screens()).
std::vector<ScreenFacts> currentScreens();

// The detail line of a display row: "1920×1080 • 60fps".
QString displayDetailLine(const DisplayInfo& info);

// The folder itself when it exists, else its nearest parent that does (a folder chooser opens
// there); empty when none does.
std::filesystem::path nearestExistingFolder(const std::filesystem::path& folder);

// Text form of the chosen display, as the diagnostics print it: `Display 202 "DP-2" 1280×1024
// at 1920,0`, or "none".
QString describeDisplay(const std::optional<CaptureDisplay>& display);

}  // namespace vistrel::views
