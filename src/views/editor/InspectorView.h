#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/editor/ZoomRegion.h"

class QComboBox;
class QLabel;
class QStackedWidget;

namespace vistrel::designkit {
class OrvaneStyledButton;
}

namespace vistrel::views {

class EditorState;
class OrvaneSegmentedControl;
class OrvaneSlider;
class ProjectDocument;
class TimecodeDisplay;

// The editor's inspector panel: tabs Zoom, Effects and Export. The Zoom tab shows the selected
// zoom region's editor, else the selected keyframe's, else the overview (counts and the buttons
// that add a region or a keyframe at the playhead), and the project's automatic-zoom values.
// Every control is made once and updated in place when the project or a selection changes, so
// a slider keeps its drag while each value it delivers is written into the project. The region
// editor writes the region it shows, found by id. The automatic-zoom sliders and the Effects
// and Export tabs show fixed values and change nothing; the sliders and toggles among them are
// read-outs that Tab passes by. Tab walks the controls in the order they stand, and a section that
// goes while it holds the keyboard hands it to the section that comes.
class InspectorView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { zoom, effects, exportTab };

    InspectorView(ProjectDocument* document, EditorState* state, QWidget* parent = nullptr);

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    // The section the Zoom tab shows: "region", "keyframe" or "overview".
    QString zoomSection() const;

    // As tall as the tab on show needs (the tab scrolls in the room the panel column gives it).
    QSize sizeHint() const override;
    // Whether the inspector asks for the whole height of the tab on show as its least (in a
    // window whose content scrolls anyway: that one scroll reaches all of it), rather than
    // scrolling the tab in whatever room it gets (the default).
    void setShownWhole(bool whole);
    bool isShownWhole() const { return shownWhole_; }
    // How much taller its least height is for that: 0 while it scrolls the tab.
    int wholeExtra() const;
    QSize minimumSizeHint() const override;

    // Read by tests and the screenshots.
    OrvaneSegmentedControl* tabBar() const { return tabBar_; }

private:
    QWidget* buildZoomTab();
    QWidget* buildEffectsTab();
    QWidget* buildExportTab();
    QWidget* buildRegionEditor();
    QWidget* buildKeyframeEditor();
    QWidget* buildOverview();
    void refresh();
    void writeRegion(const std::function<void(ZoomRegion&)>& change);

    QPointer<ProjectDocument> document_;
    QPointer<EditorState> state_;
    Tab tab_ = Tab::zoom;
    bool shownWhole_ = false;
    OrvaneSegmentedControl* tabBar_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    QWidget* tabContents_[3] = {nullptr, nullptr, nullptr};

    QWidget* regionEditor_ = nullptr;
    QWidget* keyframeEditor_ = nullptr;
    QWidget* overview_ = nullptr;

    // Region editor.
    TimecodeDisplay* regionStart_ = nullptr;
    TimecodeDisplay* regionEnd_ = nullptr;
    QLabel* regionLength_ = nullptr;
    OrvaneSlider* regionZoomLevel_ = nullptr;
    OrvaneSlider* regionZoomIn_ = nullptr;
    OrvaneSlider* regionZoomOut_ = nullptr;
    QLabel* regionCenterX_ = nullptr;
    QLabel* regionCenterY_ = nullptr;
    QComboBox* regionEasing_ = nullptr;

    // Keyframe editor.
    QLabel* keyframeHeading_ = nullptr;
    TimecodeDisplay* keyframeTime_ = nullptr;
    OrvaneSlider* keyframeScale_ = nullptr;
    QLabel* keyframeCenterX_ = nullptr;
    QLabel* keyframeCenterY_ = nullptr;
    QLabel* keyframeEasing_ = nullptr;

    // Overview and the automatic-zoom read-out.
    QLabel* regionCount_ = nullptr;
    QWidget* addRegionButton_ = nullptr;
    QWidget* keyframePart_ = nullptr;
    QWidget* addKeyframeButton_ = nullptr;
    QLabel* keyframeCount_ = nullptr;
    // One chip per camera keyframe ("Keyframe 1 · 00:02"); a click selects it, which shows its
    // editor.
    QWidget* keyframeList_ = nullptr;
    std::vector<std::pair<double, int>> listedKeyframes_;  // (time, position) the chips show
    OrvaneSlider* autoZoomLevel_ = nullptr;
    OrvaneSlider* autoZoomDuration_ = nullptr;
};

}  // namespace vistrel::views
