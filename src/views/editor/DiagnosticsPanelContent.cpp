#include "views/editor/DiagnosticsPanelContent.h"

#include <system_error>

#include <QPainter>

#include "core/capture/CaptureEngine.h"
#include "designkit/Color.h"
#include "designkit/OrvaneTypography.h"

namespace vistrel::views {
namespace {

using designkit::Color;

constexpr double lineSpacing = 12;
constexpr double sectionSpacing = 16;
constexpr double rowHeight = 18;
constexpr double headingHeight = 14;
constexpr double pathBlockHeight = 14 + 4 + 2 * 15;

double heightOf(const DiagnosticsRow& row) {
    switch (row.kind) {
        case DiagnosticsRow::Kind::heading:
            return headingHeight;
        case DiagnosticsRow::Kind::path:
            return pathBlockHeight;
        default:
            return rowHeight;
    }
}

}  // namespace

DiagnosticsSnapshot diagnosticsSnapshot(const CaptureEngine& engine) {
    return {engine.hasPermission(),
            engine.isRecording(),
            engine.isPaused(),
            engine.isStopping(),
            engine.availableDisplays().size(),
            engine.availableMicrophones().size(),
            engine.availableWebcams().size(),
            engine.configuration().effectiveSaveLocation()};
}

std::string recordingDetail(bool isRecording, bool isPaused, bool isStopping) {
    if (isRecording) return isPaused ? "Paused" : "Active";
    return isStopping ? "Saving…" : "Idle";
}

std::vector<DiagnosticsRow> diagnosticsRows(const DiagnosticsSnapshot& s,
                                            std::optional<long long> recordingCount) {
    using Kind = DiagnosticsRow::Kind;
    auto heading = [](const char* label) {
        return DiagnosticsRow{Kind::heading, label, false, std::nullopt, 0, {}};
    };
    auto count = [](const char* label, long long n) {
        return DiagnosticsRow{Kind::count, label, false, std::nullopt, n, {}};
    };
    std::vector<DiagnosticsRow> rows;
    rows.push_back(heading("STATUS"));
    rows.push_back({Kind::status, "Screen Recording", s.hasPermission, std::nullopt, 0, {}});
    rows.push_back({Kind::status,
                    "Recording",
                    s.isRecording,
                    recordingDetail(s.isRecording, s.isPaused, s.isStopping),
                    0,
                    {}});
    rows.push_back(heading("DEVICES"));
    rows.push_back(count("Displays", static_cast<long long>(s.displays)));
    rows.push_back(count("Microphones", static_cast<long long>(s.microphones)));
    rows.push_back(count("Webcams", static_cast<long long>(s.webcams)));
    rows.push_back(heading("STORAGE"));
    rows.push_back({Kind::path, "Save Location", false, std::nullopt, 0, s.saveLocation.string()});
    if (recordingCount) rows.push_back(count("Recordings", *recordingCount));
    return rows;
}

namespace {

// The longest prefix of `text` (whole UTF-8 characters) that fits, at least one character.
std::size_t fittingPrefix(const std::string& text, const std::function<double(const std::string&)>& widthOf,
                          double width) {
    std::size_t fit = 0;
    for (std::size_t i = 1; i <= text.size(); ++i) {
        if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (widthOf(text.substr(0, i)) > width) break;
        fit = i;
    }
    if (fit == 0) {
        fit = 1;
        while (fit < text.size() && (static_cast<unsigned char>(text[fit]) & 0xC0) == 0x80) ++fit;
    }
    return fit;
}

}  // namespace

std::vector<std::string> pathLines(const std::string& path,
                                   const std::function<double(const std::string&)>& widthOf, double width) {
    if (path.empty() || widthOf(path) <= width) return {path};
    // First line: up to the last "/" that still fits, else as many characters as fit.
    const std::size_t fit = fittingPrefix(path, widthOf, width);
    std::size_t cut = path.rfind('/', fit - 1);
    cut = (cut == std::string::npos || cut == 0) ? fit : cut + 1;
    const std::string first = path.substr(0, cut);
    const std::string rest = path.substr(cut);
    if (widthOf(rest) <= width) return {first, rest};
    // Second line: "…" and the end of the path, from a "/" where one fits.
    const std::string ellipsis = "\u2026";
    std::size_t from = rest.size();
    while (from > 0) {
        std::size_t previous = from - 1;
        while (previous > 0 && (static_cast<unsigned char>(rest[previous]) & 0xC0) == 0x80) --previous;
        if (widthOf(ellipsis + rest.substr(previous)) > width) break;
        from = previous;
    }
    const std::size_t slash = rest.find('/', from);
    if (slash != std::string::npos && slash + 1 < rest.size()) from = slash;
    return {first, ellipsis + rest.substr(from)};
}

std::optional<long long> countFolders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    long long count = 0;
    for (const auto& entry : entries) {
        std::error_code typeError;
        if (entry.is_directory(typeError)) ++count;
    }
    return count;
}

DiagnosticsPanelContent::DiagnosticsPanelContent(CaptureEngine* engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    setAccessibleName(QStringLiteral("Diagnostics"));
    for (auto signal :
         {&CaptureEngine::hasPermissionChanged, &CaptureEngine::isRecordingChanged,
          &CaptureEngine::isPausedChanged, &CaptureEngine::contentChanged, &CaptureEngine::devicesChanged})
        connect(engine_, signal, this, qOverload<>(&QWidget::update));
    connect(engine_, &CaptureEngine::isStoppingChanged, this, [this] {
        update();
        // A stop has finished writing its files: the new folder counts.
        if (engine_ && !engine_->isStopping()) refreshRecordingCount();
    });
}

std::vector<DiagnosticsRow> DiagnosticsPanelContent::rows() const {
    if (!engine_) return {};
    return diagnosticsRows(diagnosticsSnapshot(*engine_), recordingCount_);
}

void DiagnosticsPanelContent::refreshRecordingCount() {
    if (!engine_) return;
    recordingCount_ = countFolders(engine_->configuration().effectiveSaveLocation());
    updateGeometry();
    update();
}

void DiagnosticsPanelContent::showEvent(QShowEvent*) { refreshRecordingCount(); }

QSize DiagnosticsPanelContent::sizeHint() const {
    double height = 0;
    const auto all = rows();
    bool first = true;
    for (const DiagnosticsRow& row : all) {
        if (!first) height += row.kind == DiagnosticsRow::Kind::heading ? sectionSpacing : lineSpacing;
        first = false;
        height += heightOf(row);
    }
    return {280, static_cast<int>(std::ceil(height))};
}

void DiagnosticsPanelContent::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double width = this->width();
    double y = 0;
    bool first = true;
    QFont heading = designkit::orvaneFont(10, designkit::OrvaneFontWeight::demiBold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    const QFont label = designkit::orvaneFont(14, designkit::OrvaneFontWeight::regular);
    const QFont small = designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular);
    const QFont count = designkit::systemFont(13, QFont::Medium, designkit::FontDesign::monospaced);
    const QFont path = designkit::systemFont(11, QFont::Normal, designkit::FontDesign::monospaced);
    for (const DiagnosticsRow& row : rows()) {
        if (!first) y += row.kind == DiagnosticsRow::Kind::heading ? sectionSpacing : lineSpacing;
        first = false;
        const QString text = QString::fromStdString(row.label);
        switch (row.kind) {
            case DiagnosticsRow::Kind::heading:
                p.setFont(heading);
                p.setPen(Color::orvaneTextTertiary.toQColor());
                p.drawText(QRectF(0, y, width, headingHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
                break;
            case DiagnosticsRow::Kind::status: {
                p.setFont(label);
                p.setPen(Color::primary.toQColor());
                p.drawText(QRectF(0, y, width, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
                const QRectF dot(width - 8, y + rowHeight / 2 - 4, 8, 8);
                p.setPen(Qt::NoPen);
                p.setBrush(row.ok ? QColor::fromRgbF(0.204f, 0.78f, 0.349f) : Color::systemRed.toQColor());
                p.drawEllipse(dot);
                if (row.detail) {
                    p.setFont(small);
                    p.setPen(Color::secondary.toQColor());
                    p.drawText(QRectF(0, y, width - 16, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                               QString::fromStdString(*row.detail));
                }
                break;
            }
            case DiagnosticsRow::Kind::count:
                p.setFont(label);
                p.setPen(Color::primary.toQColor());
                p.drawText(QRectF(0, y, width, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
                p.setFont(count);
                p.setPen(Color::secondary.toQColor());
                p.drawText(QRectF(0, y, width, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                           QString::number(row.count));
                break;
            case DiagnosticsRow::Kind::path: {
                p.setFont(small);
                p.setPen(Color::secondary.toQColor());
                p.drawText(QRectF(0, y, width, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
                // Up to two lines; a longer path loses its middle.
                p.setFont(path);
                p.setPen(Color::primary.toQColor());
                const QFontMetricsF metrics(path);
                const auto lines = pathLines(
                    row.path,
                    [&](const std::string& t) {
                        return metrics.horizontalAdvance(QString::fromStdString(t));
                    },
                    width);
                for (std::size_t i = 0; i < lines.size(); ++i)
                    p.drawText(QRectF(0, y + 18 + 15 * double(i), width, 15), Qt::AlignLeft | Qt::AlignTop,
                               QString::fromStdString(lines[i]));
                break;
            }
        }
        y += heightOf(row);
    }
}

}  // namespace vistrel::views
