#pragma once

// The recorder window ("recorder", "Record"): the floating bar. While no recording runs it is
// the full toolbar (quit, display source, camera, microphone and audio indicators, record,
// export, settings); while one runs, the compact recording bar (pulse, "REC", pause or resume,
// stop; "Saving..." while the recording is finished). The popovers hang below their controls;
// the "Recording Error" and "Recording in Progress" alerts come up as the model asks.
//
// The view is the window itself. Closing it through the window manager acts like the bar's
// own close button while a recording runs (the close is refused and "Recording in Progress"
// asks); otherwise the bar closes and the application keeps running: the "New Recording"
// command or starting the application again shows it again.

#include <map>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "designkit/OrvaneShapedWindow.h"
#include "views/recorder/RecorderControls.h"
#include "views/recorder/RecorderModel.h"
#include "views/recorder/RecorderPopovers.h"

class QLabel;
class QPainterPath;
#include <QMessageBox>

namespace vistrel::views {

class OrvaneSpinner;
class WindowAccessor;

class RecorderView : public designkit::OrvaneShapedWindow {
    Q_OBJECT
public:
    explicit RecorderView(RecorderServices services = {}, QWidget* parent = nullptr);
    ~RecorderView() override;

    RecorderModel& model() { return *model_; }

    // The two faces and their controls (tests find them by accessible name as well).
    QWidget* toolbar() const { return toolbar_; }
    QWidget* recordingBar() const { return recordingBar_; }
    RecorderCloseButton* closeButton() const { return close_; }
    RecorderControl* sourceButton() const { return source_; }
    RecorderControl* cameraIndicator() const { return camera_; }
    RecorderControl* microphoneIndicator() const { return microphone_; }
    RecorderControl* audioIndicator() const { return audio_; }
    RecorderControl* recordButton() const { return record_; }
    RecorderControl* exportButton() const { return export_; }
    RecorderControl* settingsButton() const { return settings_; }
    RecordingBarButton* pauseButton() const { return pause_; }
    RecordingBarButton* stopButton() const { return stop_; }
    PulseDot* pulseDot() const { return pulse_; }
    QWidget* runningRow() const { return runningRow_; }
    QWidget* savingRow() const { return savingRow_; }
    RecorderPopover* popover(RecorderModel::Panel panel) const;
    QMessageBox* errorAlert() const { return errorAlert_; }
    QMessageBox* quitAlert() const { return quitAlert_; }
    // The tooltip texts and shortcut lines the controls carry now.
    QString tooltipText(const QWidget* control) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Centres the bar under the top edge of its screen at the size of the face it shows.
    void placeUnderTopEdge();
    // The open popovers are popped up again at their controls on the next turn (the bar has
    // moved or changed its size, or the screens changed).
    void followWithPopoversLater();
    QPainterPath faceShape() const;
    // Without a compositing manager the window is shaped to the visible face.
    void updateFaceMask();
    // Tells each control whether the pointer is over it now (once the window stands where it
    // goes): a face shown or the window moved under a still pointer leaves Qt's hover behind.
    void checkHover();
    void checkHoverLater();
    void buildToolbar();
    void buildRecordingBar();
    void refresh();
    void refreshIndicators();
    void refreshMicrophone();
    void refreshPopovers();
    void refreshAlerts();
    void setTooltip(QWidget* control, const QString& text, const std::optional<QString>& shortcut);
    QWidget* anchorOf(RecorderModel::Panel panel) const;

    RecorderModel* model_;
    WindowAccessor* accessor_;
    QWidget* toolbar_ = nullptr;
    QWidget* recordingBar_ = nullptr;
    RecorderCloseButton* close_ = nullptr;
    RecorderControl* source_ = nullptr;
    RecorderControl* camera_ = nullptr;
    RecorderControl* microphone_ = nullptr;
    RecorderControl* audio_ = nullptr;
    RecorderControl* record_ = nullptr;
    RecorderControl* export_ = nullptr;
    RecorderControl* settings_ = nullptr;
    QWidget* runningRow_ = nullptr;
    QWidget* savingRow_ = nullptr;
    PulseDot* pulse_ = nullptr;
    RecordingBarButton* pause_ = nullptr;
    RecordingBarButton* stop_ = nullptr;
    std::map<RecorderModel::Panel, QPointer<RecorderPopover>> popovers_;
    QPointer<QMessageBox> errorAlert_;
    QPointer<QMessageBox> quitAlert_;
    std::map<const QWidget*, QString> tooltips_;
    bool appeared_ = false;
    bool hoverCheckPending_ = false;
    // The face's shadow as last drawn, and what it was drawn for: the level meter repaints many
    // times a second, and the shadow beneath it need not be stroked anew each time.
    QPixmap shadow_;
    QPainterPath shadowShape_;
    bool shadowOfCapsule_ = false;
};

}  // namespace vistrel::views
