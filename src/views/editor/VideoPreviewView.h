#pragma once

#include <filesystem>

#include <QPointer>
#include <QWidget>

#include "core/rendering/PreviewRenderer.h"

class QLabel;

namespace vistrel::views {

class EditorState;
class PreviewFrameLoader;
class PreviewView;
class ProjectDocument;

// The editor's preview while the first clip has a movie: the renderer's view showing the
// clip's picture at the playhead (decoded on a worker, the newest request winning), and, when
// the project has camera keyframes, the camera read-out ("Scale: …", "Center: (…)") at the
// playhead in the top-right corner.
class VideoPreviewView : public QWidget {
    Q_OBJECT
public:
    VideoPreviewView(ProjectDocument* document, EditorState* state, rendering::PreviewRenderer* renderer,
                     QWidget* parent = nullptr);

    // The OpenGL view, or null where OpenGL is not available (a software view shows the frame).
    PreviewView* previewView() const { return glView_; }
    QLabel* readout() const { return readout_; }
    PreviewFrameLoader* frameLoader() const { return loader_; }
    // The seconds of the picture last shown, or a negative number before the first one.
    double shownFrameTime() const { return shownFrameTime_; }

signals:
    void frameShown(double seconds);
    // The movie could not be read (once per movie): the reason, for the window to say.
    void movieFailed(const QString& reason);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void requestFrame();
    // Puts the camera read-out in the top right corner, shown while there are keyframes and it
    // leaves most of the picture visible.
    void placeReadout();

    QPointer<ProjectDocument> document_;
    QPointer<EditorState> state_;
    QPointer<rendering::PreviewRenderer> renderer_;
    PreviewView* glView_ = nullptr;  // before view_, which sets it
    QWidget* view_;
    QLabel* readout_;
    bool hasKeyframes_ = false;
    static constexpr int kReadoutMargin = 8;
    PreviewFrameLoader* loader_;
    std::filesystem::path movie_;
    std::filesystem::path reportedMovie_;  // the last movie whose failure was logged
    double shownFrameTime_ = -1;
};

}  // namespace vistrel::views
