#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace vistrel {
class CaptureEngine;
}

namespace vistrel::views {

// What the diagnostics panel shows of the capture engine, read at one moment.
struct DiagnosticsSnapshot {
    bool hasPermission = false;
    bool isRecording = false;
    bool isPaused = false;
    bool isStopping = false;
    std::size_t displays = 0;
    std::size_t microphones = 0;
    std::size_t webcams = 0;
    std::filesystem::path saveLocation;
};
DiagnosticsSnapshot diagnosticsSnapshot(const CaptureEngine& engine);

// One line of the panel.
struct DiagnosticsRow {
    enum class Kind { heading, status, count, path };
    Kind kind;
    std::string label;
    bool ok = false;                    // status: the dot is green
    std::optional<std::string> detail;  // status: the small text before the dot
    long long count = 0;                // count
    std::string path;                   // path: the save location
};
// STATUS (screen recording, recording), DEVICES (displays, microphones, webcams), STORAGE
// (save location, and the number of recordings when it is known).
std::vector<DiagnosticsRow> diagnosticsRows(const DiagnosticsSnapshot& snapshot,
                                            std::optional<long long> recordingCount);
// "Paused" / "Active" while recording, "Saving…" / "Idle" otherwise.
std::string recordingDetail(bool isRecording, bool isPaused, bool isStopping);
// A path laid out on at most two lines of `width`, as `widthOf` measures text: the first line
// breaks after a "/" (so no folder name is cut in two, unless one name alone is wider than a
// line); a path too long for two lines keeps its start and its end and loses its middle ("…").
std::vector<std::string> pathLines(const std::string& path,
                                   const std::function<double(const std::string&)>& widthOf, double width);
// The number of folders directly in `folder` (every folder counts, hidden ones too); none when
// it cannot be listed.
std::optional<long long> countFolders(const std::filesystem::path& folder);

// The editor's diagnostics panel: the capture engine's permission, recording state and device
// counts, the recordings folder and how many folders it holds. It only reads. The count is
// taken when the panel is shown and each time a stopping recording has finished writing.
class DiagnosticsPanelContent : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsPanelContent(CaptureEngine* engine, QWidget* parent = nullptr);

    std::optional<long long> recordingCount() const { return recordingCount_; }
    std::vector<DiagnosticsRow> rows() const;
    void refreshRecordingCount();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<CaptureEngine> engine_;
    std::optional<long long> recordingCount_;
};

}  // namespace vistrel::views
