#pragma once

#include <optional>
#include <set>

#include <QObject>
#include <QString>

#include "core/support/Uuid.h"

namespace vistrel::views {

// The editor's side panels, in display order.
enum class EditorPanel { inspector, diagnostics };
inline constexpr EditorPanel allEditorPanels[] = {EditorPanel::inspector, EditorPanel::diagnostics};
QString panelTitle(EditorPanel panel);  // "Inspector", "Diagnostics"
const char* panelIcon(EditorPanel panel);

// One editor window's view state: the playhead, the play flag, the open panels, the timeline
// zoom, the two selections and whether the feedback sheet shows. It lives as long as the window
// and is never stored. Setters signal only real changes. No widgets; main thread.
class EditorState : public QObject {
    Q_OBJECT
public:
    explicit EditorState(QObject* parent = nullptr);

    double currentTime() const { return currentTime_; }
    void setCurrentTime(double time);

    bool isPlaying() const { return isPlaying_; }
    void setPlaying(bool playing);

    const std::set<EditorPanel>& activePanels() const { return activePanels_; }
    bool isPanelActive(EditorPanel panel) const { return activePanels_.count(panel) > 0; }
    void togglePanel(EditorPanel panel);
    void closePanel(EditorPanel panel);

    double zoomLevel() const { return zoomLevel_; }
    void setZoomLevel(double level);

    // The keyframe selection is a position in the project's keyframes, the region selection
    // an id (automatic zoom may replace the regions at any time).
    std::optional<int> selectedKeyframeIndex() const { return selectedKeyframeIndex_; }
    void setSelectedKeyframeIndex(std::optional<int> index);
    const std::optional<Uuid>& selectedZoomRegionId() const { return selectedZoomRegionId_; }
    void setSelectedZoomRegionId(std::optional<Uuid> id);

    bool showFeedbackSheet() const { return showFeedbackSheet_; }
    void setShowFeedbackSheet(bool show);

signals:
    void currentTimeChanged(double time);
    void isPlayingChanged(bool playing);
    void activePanelsChanged();
    void zoomLevelChanged(double level);
    void selectionChanged();
    void showFeedbackSheetChanged(bool show);

private:
    double currentTime_ = 0;
    bool isPlaying_ = false;
    std::set<EditorPanel> activePanels_{EditorPanel::inspector};
    double zoomLevel_ = 1.0;
    std::optional<int> selectedKeyframeIndex_;
    std::optional<Uuid> selectedZoomRegionId_;
    bool showFeedbackSheet_ = false;
};

}  // namespace vistrel::views
