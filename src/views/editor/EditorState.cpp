#include "views/editor/EditorState.h"

namespace vistrel::views {

QString panelTitle(EditorPanel panel) {
    return panel == EditorPanel::inspector ? QStringLiteral("Inspector") : QStringLiteral("Diagnostics");
}

const char* panelIcon(EditorPanel panel) {
    return panel == EditorPanel::inspector ? "slider.horizontal.3" : "stethoscope";
}

EditorState::EditorState(QObject* parent) : QObject(parent) {}

void EditorState::setCurrentTime(double time) {
    if (time == currentTime_) return;
    currentTime_ = time;
    emit currentTimeChanged(time);
}

void EditorState::setPlaying(bool playing) {
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    emit isPlayingChanged(playing);
}

void EditorState::togglePanel(EditorPanel panel) {
    if (!activePanels_.erase(panel)) activePanels_.insert(panel);
    emit activePanelsChanged();
}

void EditorState::closePanel(EditorPanel panel) {
    if (activePanels_.erase(panel)) emit activePanelsChanged();
}

void EditorState::setZoomLevel(double level) {
    if (level == zoomLevel_) return;
    zoomLevel_ = level;
    emit zoomLevelChanged(level);
}

void EditorState::setSelectedKeyframeIndex(std::optional<int> index) {
    if (index == selectedKeyframeIndex_) return;
    selectedKeyframeIndex_ = index;
    emit selectionChanged();
}

void EditorState::setSelectedZoomRegionId(std::optional<Uuid> id) {
    if (id == selectedZoomRegionId_) return;
    selectedZoomRegionId_ = std::move(id);
    emit selectionChanged();
}

void EditorState::setShowFeedbackSheet(bool show) {
    if (show == showFeedbackSheet_) return;
    showFeedbackSheet_ = show;
    emit showFeedbackSheetChanged(show);
}

}  // namespace vistrel::views
