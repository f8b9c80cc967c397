#pragma once

#include <optional>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "core/support/Uuid.h"
#include "views/editor/EditorValues.h"
#include "views/editor/TimelineGeometry.h"

class QScrollBar;

namespace vistrel::views {

class EditorState;
class ProjectDocument;

// The editor's timeline strip: ruler, zoom-region lane, screen and webcam lanes, one lane per
// audio track and the playhead, painted by this one widget with its own hit-testing. When the
// content is wider than the widget, the ruler and the lanes scroll together (wheel or the
// scroll bar along the bottom). Zoom-region bars are selected by a click, moved by a drag and
// resized by their edge handles; the playhead is dragged. Every drag is computed from the
// region as it stood at the press and the pointer's travel since, and written into the
// document on every movement; regions are found by id at each write, so a region removed or
// replaced meanwhile is simply no longer changed.
class TimelineView : public QWidget {
    Q_OBJECT
public:
    struct DragState {
        enum class Kind { movingRegion, resizingStart, resizingEnd };
        Kind kind;
        Uuid id;
        double startOffset = 0;  // movingRegion: the start last written
    };

    TimelineView(ProjectDocument* document, EditorState* state, QWidget* parent = nullptr);

    // The mapping in use: the timeline's duration and the content width at the current zoom.
    timeline::Scale scale() const;
    double scrollOffset() const;
    QScrollBar* scrollBar() const { return scrollBar_; }
    // Widget position of a content point (x from the content's left edge, y from the top of the
    // lanes below the ruler).
    QPointF toWidget(double contentX, double laneAreaY) const;
    // Widget position of the middle of a region's bar, of its start and of its end handle.
    std::optional<QPointF> barCenter(const Uuid& id) const;
    std::optional<QPointF> startHandleCenter(const Uuid& id) const;
    std::optional<QPointF> endHandleCenter(const Uuid& id) const;

    const std::optional<DragState>& dragState() const { return dragState_; }
    const std::optional<Uuid>& hoveredZoomRegionId() const { return hoveredZoomRegionId_; }
    bool isDraggingPlayhead() const { return isDraggingPlayhead_; }

    QSize sizeHint() const override { return {900, 280}; }

    // The lines a header band shows of its label in the header column, beside its icon: the whole
    // label, broken between words onto as many lines as the band's height holds; cut with "…"
    // only where those lines cannot hold it.
    static QStringList headerLabelLines(const QString& label, const timeline::Band& band);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Press {
        enum class Target { bar, startHandle, endHandle, playhead };
        Target target;
        double contentX;
        std::optional<Uuid> id;
        timeline::Span atPress{0, 0};
        bool dragging = false;
    };

    void updateScrollRange();
    double contentX(double widgetX) const;
    void updateHover(const QPointF& position);
    void applyDrag(double pointerContentX);
    const ZoomRegion* region(const Uuid& id) const;

    QPointer<ProjectDocument> document_;
    QPointer<EditorState> state_;
    QScrollBar* scrollBar_;
    std::optional<Press> press_;
    std::optional<DragState> dragState_;
    std::optional<Uuid> hoveredZoomRegionId_;
    bool overHandle_ = false;
    bool isDraggingPlayhead_ = false;
};

}  // namespace vistrel::views
