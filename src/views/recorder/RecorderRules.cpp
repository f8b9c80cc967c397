#include "views/recorder/RecorderRules.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include <QGuiApplication>
#include <QScreen>
#include <QTextBoundaryFinder>

namespace vistrel::views {

QString rawValue(CaptureSource source) {
    switch (source) {
        case CaptureSource::display:
            return QStringLiteral("Display");
        case CaptureSource::window:
            return QStringLiteral("Window");
        case CaptureSource::area:
            return QStringLiteral("Area");
    }
    return QStringLiteral("Display");
}

std::optional<CaptureSource> captureSourceFromRawValue(const QString& text) {
    for (CaptureSource source : allCaptureSources)
        if (rawValue(source) == text) return source;
    return std::nullopt;
}

int perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

QString perceivedPrefix(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        end = next;
    }
    return text.left(end);
}

namespace {

QString shortened(const QString& name, int keepBelow, int prefix) {
    if (perceivedLength(name) < keepBelow) return name;
    return perceivedPrefix(name, prefix) + QStringLiteral("...");
}

bool containsAny(const QString& lowered, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return lowered.contains(QLatin1String(word)); });
}

using SymbolTable = std::initializer_list<std::pair<std::initializer_list<const char*>, const char*>>;

QString firstMatchingSymbol(const QString& name, SymbolTable table, const char* fallback) {
    const QString lowered = name.toLower();
    for (const auto& [words, symbol] : table)
        if (containsAny(lowered, words)) return QString::fromLatin1(symbol);
    return QString::fromLatin1(fallback);
}

}  // namespace

QString shortenedWebcamName(const QString& localizedName) {
    if (containsAny(localizedName.toLower(), {"macbook", "facetime"})) return QStringLiteral("MacBook...");
    return shortened(localizedName, 13, 9);
}

QString shortenedMicrophoneName(const QString& localizedName) {
    if (localizedName.toLower().contains(QLatin1String("macbook"))) return QStringLiteral("Built-in");
    return shortened(localizedName, 16, 12);
}

double mediaIndicatorWidth(bool compactMode, bool showChevron, bool isActive,
                           const std::optional<QString>& deviceName) {
    if (compactMode) return showChevron ? 50 : 44;
    if (isActive && deviceName && !deviceName->isEmpty()) {
        const double base = showChevron ? 14 : 6;
        return base + std::clamp(perceivedLength(*deviceName) * 5.5, 50.0, 95.0);
    }
    return showChevron ? 58 : 50;
}

double levelMeterFraction(float level) {
    if (!std::isfinite(level)) return 0;
    return std::clamp(static_cast<double>(level), 0.0, 1.0);
}

QString microphoneIcon(const QString& localizedName) {
    return firstMatchingSymbol(localizedName,
                               {{{"airpods", "bluetooth", "wireless"}, "airpodspro"},
                                {{"usb", "external"}, "mic.badge.plus"},
                                {{"macbook", "built-in", "internal"}, "laptopcomputer"}},
                               "mic.fill");
}

QString webcamIcon(const QString& localizedName) {
    return firstMatchingSymbol(localizedName,
                               {{{"facetime", "macbook", "built-in"}, "laptopcomputer"},
                                {{"iphone", "continuity"}, "iphone"},
                                {{"usb", "external"}, "web.camera"}},
                               "video.fill");
}

QString audioInputIcon(const QString& localizedName) {
    return firstMatchingSymbol(localizedName,
                               {{{"blackhole"}, "circle.dotted"},
                                {{"loopback"}, "arrow.triangle.2.circlepath"},
                                {{"fcp", "final cut"}, "film"},
                                {{"aggregate", "multi-output"}, "rectangle.stack"},
                                {{"soundflower"}, "waveform"}},
                               "waveform.path");
}

bool isBuiltInDisplay(const CaptureDisplay& display) {
    const QString name = QString::fromStdString(display.name).toLower();
    return name.startsWith(QLatin1String("edp")) || name.startsWith(QLatin1String("lvds")) ||
           name.startsWith(QLatin1String("dsi"));
}

DisplayInfo getDisplayInfo(const CaptureDisplay& display, const std::vector<ScreenFacts>& screens) {
    DisplayInfo info;
    const QString outputName = QString::fromStdString(display.name);
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const ScreenFacts& s) { return s.name == outputName; });
    if (screen != screens.end() && !screen->localizedName.isEmpty())
        info.name = screen->localizedName;
    else if (isBuiltInDisplay(display))
        info.name = QStringLiteral("Built-in Display");
    else if (!outputName.trimmed().isEmpty())
        // An X screen always has a name, its RandR output's or monitor's ("HDMI-1"): a monitor
        // that reports no model is called by it rather than by a number.
        info.name = outputName.trimmed();
    else
        info.name = QStringLiteral("Display ") + QString::number(display.displayID);
    info.resolution =
        QString::number(display.frame.width) + QChar(0x00D7) + QString::number(display.frame.height);
    const double rate =
        screen != screens.end() && std::isfinite(screen->refreshRate) ? screen->refreshRate : 0;
    const auto whole = static_cast<long long>(std::trunc(std::max(rate, 0.0)));
    info.fps = whole == 0 ? 60 : whole;
    return info;
}

std::vector<ScreenFacts> currentScreens() {
    std::vector<ScreenFacts> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        QString model = screen->model().trimmed();
        const QString maker = screen->manufacturer().trimmed();
        if (!maker.isEmpty() && !model.isEmpty() && !model.startsWith(maker)) model = maker + ' ' + model;
        screens.push_back({screen->name(), model, screen->refreshRate()});
    }
    return screens;
}

QString displayDetailLine(const DisplayInfo& info) {
    return info.resolution + QStringLiteral(" \u2022 ") + QString::number(info.fps) + QStringLiteral("fps");
}

std::filesystem::path nearestExistingFolder(const std::filesystem::path& folder) {
    std::filesystem::path candidate = folder.lexically_normal();
    while (!candidate.empty()) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) return candidate;
        if (!candidate.has_relative_path()) break;  // the root, and it is no folder
        candidate = candidate.parent_path();
    }
    return {};
}

QString describeDisplay(const std::optional<CaptureDisplay>& display) {
    if (!display) return QStringLiteral("none");
    return QStringLiteral("Display %1 \"%2\" %3×%4 at %5,%6")
        .arg(display->displayID)
        .arg(QString::fromStdString(display->name))
        .arg(display->frame.width)
        .arg(display->frame.height)
        .arg(display->frame.x)
        .arg(display->frame.y);
}

}  // namespace vistrel::views
