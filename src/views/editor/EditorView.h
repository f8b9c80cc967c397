#pragma once

#include <filesystem>
#include <functional>

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace vistrel {
class CaptureEngine;
}

namespace vistrel::rendering {
class PreviewRenderer;
}

namespace vistrel::designkit {
class OrvaneBackgroundFrame;
class OrvaneFloatingPanelColumn;
class OrvanePanelToggleButton;
class OrvaneStyledButton;
class OrvaneTrafficLights;
}  // namespace vistrel::designkit

namespace vistrel::views {

class DiagnosticsPanelContent;
class EditorState;
class InspectorView;
class ProjectDocument;
class TimecodeDisplay;
class TimelineView;
class VideoPreviewView;
class WindowContentScrollArea;

// The window of one project document: window buttons, the action bar (feedback, "Auto Zoom",
// "Export", the panel toggles), the preview box (the first clip's picture at the playhead, or
// "No Recording") with the transport row, the timeline area with its header and zoom controls,
// and the column of side panels (inspector, diagnostics). Every edit goes into the document as
// a whole value; closing the window with unsaved edits asks whether to save them first.
class EditorView : public QWidget {
    Q_OBJECT
public:
    // What to do with unsaved edits when the window closes.
    enum class UnsavedChoice { save, discard, cancel };

    // Takes ownership of the document.
    EditorView(ProjectDocument* document, CaptureEngine* engine, QWidget* parent = nullptr);
    ~EditorView() override;

    ProjectDocument* document() const { return document_; }
    EditorState* state() const { return state_; }
    rendering::PreviewRenderer* renderer() const { return renderer_; }
    TimelineView* timeline() const { return timeline_; }
    InspectorView* inspector() const { return inspector_; }
    DiagnosticsPanelContent* diagnostics() const { return diagnostics_; }
    VideoPreviewView* preview() const { return preview_; }
    QWidget* emptyState() const { return emptyState_; }
    // The empty state's two lines: "No Recording" and its hint, or, when the first clip's movie
    // is missing or unreadable, what and why.
    QString emptyStateTitle() const;
    QString emptyStateDetail() const;
    // What the last "Auto Zoom" made, or why it made no region (empty before the first run).
    QString autoZoomStatus() const;
    designkit::OrvaneFloatingPanelColumn* panelColumn() const { return panelColumn_; }
    designkit::OrvaneTrafficLights* trafficLights() const { return trafficLights_; }
    // The panel's card in the column, or null while it is closed.
    QWidget* panel(int index) const;

    // Saves the document to its file; on failure tells the user and returns false (the edits stay).
    bool save();

    // "Auto Zoom": regions from the first clip's cursor track, computed on a worker and written
    // into the document on the main thread (dropped when the window has closed by then).
    void generateAutoZoom();

    // Asked when the window closes with unsaved edits; the default asks with a message box.
    std::function<UnsavedChoice(EditorView*)> askToSave;
    // Tells the user that a save failed ("Could Not Save …" and one sentence); the default
    // shows a message box.
    std::function<void(const QString& title, const QString& text)> reportSaveError;
    // Shows the feedback sheet over this window with the origin "Editor" and calls `done` when
    // it closes (the application sets it); without one the button only says so on stdout.
    std::function<void(QWidget* window, std::function<void()> done)> presentFeedbackSheet;

    static constexpr int defaultWidth = 1400;
    static constexpr int defaultHeight = 900;
    // The main column's least width where the room holds it beside the panel column.
    static constexpr int mainColumnWidth = 600;

signals:
    // A run of "Auto Zoom" has finished (written or failed).
    void autoZoomFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildActionBar();
    QWidget* buildPreviewArea();
    QWidget* buildTransport();
    QWidget* buildTimelineArea();
    QWidget* buildEmptyState();
    void buildPanels();
    void updatePanels();
    void updatePreviewContent();
    void updateTitle();
    void setAutoZoomStatus(const QString& text);
    void readAppearance();
    void fitInspectorToTheRoom();
    void fitMainColumnToTheRoom(const QSize& room);

    ProjectDocument* document_;
    EditorState* state_;
    rendering::PreviewRenderer* renderer_;
    QPointer<CaptureEngine> engine_;
    designkit::OrvaneBackgroundFrame* background_ = nullptr;
    QWidget* mainColumn_ = nullptr;  // everything but the panel column
    WindowContentScrollArea* windowScroll_ = nullptr;
    designkit::OrvaneTrafficLights* trafficLights_ = nullptr;
    QStackedWidget* previewStack_ = nullptr;
    VideoPreviewView* preview_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDetail_ = nullptr;
    QWidget* importButton_ = nullptr;
    QString movieFailure_;  // why the first clip's movie cannot be shown, when it cannot
    std::filesystem::path shownMovie_;
    QLabel* autoZoomStatus_ = nullptr;
    QString autoZoomStatusText_;
    TimelineView* timeline_ = nullptr;
    TimecodeDisplay* currentTimeDisplay_ = nullptr;
    TimecodeDisplay* totalTimeDisplay_ = nullptr;
    QWidget* totalTime_ = nullptr;
    QLabel* zoomPercent_ = nullptr;
    designkit::OrvaneStyledButton* playButton_ = nullptr;
    designkit::OrvaneFloatingPanelColumn* panelColumn_ = nullptr;
    QWidget* panels_[2] = {nullptr, nullptr};
    designkit::OrvanePanelToggleButton* toggles_[2] = {nullptr, nullptr};
    InspectorView* inspector_ = nullptr;
    DiagnosticsPanelContent* diagnostics_ = nullptr;
    QObject* autoZoomReceiver_ = nullptr;
};

}  // namespace vistrel::views
