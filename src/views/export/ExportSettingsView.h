#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "views/export/ExportSettingsModel.h"

class QLabel;
class QHBoxLayout;
class QPainter;
class QVBoxLayout;
class QProgressBar;
class QStackedWidget;
class QVariantAnimation;

namespace vistrel::views {

class OrvaneSpinner;
class ChipFlowLayout;
class PreviewPlayer;
class PreviewTransport;

// One chip of the tab bar: symbol, label and, while the tab's feature is on, a green dot;
// accent-tinted while its tab is open. The feature being off never disables it.
class ExportFilterChip : public QAbstractButton {
    Q_OBJECT
public:
    ExportFilterChip(const FilterChipSpec& spec, std::function<void()> action, QWidget* parent = nullptr);
    void setSpec(const FilterChipSpec& spec);
    const FilterChipSpec& spec() const { return spec_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FilterChipSpec spec_;
    double active_;  // 0 (inactive look) … 1 (active look), animated
    QVariantAnimation* activation_ = nullptr;
};

// The preview: the screen movie's picture (or a spinner until it is ready, or the sentence saying
// why it cannot be played) in a 16:9 rounded frame, the duration and resolution badges at the
// top left and, with a webcam movie, the
// webcam-position overlay: one round marker per free position and the webcam's first picture
// at the chosen one. A marker's click moves the webcam there.
class ExportPreviewArea : public QWidget {
    Q_OBJECT
public:
    explicit ExportPreviewArea(std::shared_ptr<ExportSettingsModel> model, QWidget* parent = nullptr);
    void setFrame(const QImage& frame);
    // Why the movie cannot be played, shown in place of the spinner (over the picture, when one
    // was shown before); empty: nothing failed.
    void setFailure(const QString& sentence);
    const QString& failure() const { return failure_; }
    OrvaneSpinner* spinner() const { return spinner_; }
    void sync();
    // The 16:9 rectangle the preview occupies inside the widget.
    QRectF previewRect() const;
    // The marker of a position (for tests and accessibility: "Move webcam to Top Left").
    QAbstractButton* marker(WebcamPosition position) const;
    // It takes the height the rows around it leave (at least `leastHeight`; previewRect fits the
    // 16:9 picture in): it asks for no more than its least, so that where the room is short (a
    // small screen, or one scaled to 2×) the rows below it stay in view while it gives up height.
    static constexpr int leastHeight = 100;
    QSize sizeHint() const override { return {720, leastHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMarkers();
    void paintFailure(QPainter& p, const QRectF& preview, bool overPicture) const;

    std::shared_ptr<ExportSettingsModel> model_;
    QImage frame_;
    QString failure_;
    OrvaneSpinner* spinner_ = nullptr;
    std::vector<QAbstractButton*> markers_;
    std::optional<WebcamPosition> shownPosition_;
    QVariantAnimation* glideAnimation_ = nullptr;
    double glide_ = 0;     // 1 at the old place … 0 at the new one
    QPointF glideOffset_;  // old centre − new centre
};

// The export settings of one recording: preview, chip bar, the open settings panel and the
// GIF, quick-export and timeline-export bars. It shows a model that the runs share: closing it
// leaves running exports alone.
class ExportSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit ExportSettingsView(std::shared_ptr<ExportSettingsModel> model, QWidget* parent = nullptr);
    ~ExportSettingsView() override;

    ExportSettingsModel& model() const { return *model_; }
    const std::shared_ptr<ExportSettingsModel>& sharedModel() const { return model_; }
    ExportPreviewArea* preview() const { return preview_; }
    PreviewPlayer* player() const { return player_; }
    // The open settings panel, null while none is.
    QWidget* panel() const { return panel_; }
    // The area below the chip bar that holds the open panel: always this high while a panel is
    // open (a taller panel scrolls in it), hidden while none is. Opening the first panel grows
    // the window by this much, downwards where the screen has room below it and upwards for the
    // rest, and closing the last gives it back (and the window returns to its place), so the
    // preview keeps its size and nothing is left empty. Only a screen too low for the whole
    // growth makes the preview give up the rest.
    static constexpr int panelAreaHeight = 230;
    QWidget* panelArea() const { return panelArea_; }
    QWidget* chipBar() const { return chipBar_; }
    std::vector<ExportFilterChip*> chips() const;

    // The visible row of each bar.
    BarRow gifRow() const;
    BarRow quickRow() const;
    BarRow timelineRow() const;

    // Show in the file manager and open with the default application (DesktopOpener); what
    // failed comes back as a sentence, which the view shows in an alert over its window. Tests
    // replace them.
    struct FileActions {
        std::function<void(const std::filesystem::path&, std::function<void(const QString&)> failed)> reveal;
        std::function<void(const std::filesystem::path&, std::function<void(const QString&)> failed)> open;
    };
    static FileActions& fileActions();

    // At least 560 wide, and as high as the rows need with the preview at its least.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    // A new width (the recordings shown beside it) may need more height: the window grows for it.
    void resizeEvent(QResizeEvent* event) override;

private:
    void revealFile(const std::filesystem::path& path);
    void openFile(const std::filesystem::path& path);
    void sync();
    void syncPreviewFailure();
    void syncChips();
    void rebuildPanel();
    void showPanelArea(bool shown);
    // Grows the window (within its screen) when what the view holds needs more height than it
    // has, so that no row is squeezed below its own height; keeps the window on its screen.
    void scheduleFitToContent();
    void fitToContent();
    QWidget* buildGIFBar();
    QWidget* buildQuickSection();
    QWidget* buildBottomBar();
    QWidget* buildPanel(ExportSettingsTab tab);

    std::shared_ptr<ExportSettingsModel> model_;
    ExportPreviewArea* preview_ = nullptr;
    PreviewPlayer* player_ = nullptr;
    PreviewTransport* transport_ = nullptr;
    ChipFlowLayout* chipRow_ = nullptr;
    QHBoxLayout* audioBadges_ = nullptr;
    std::vector<ExportFilterChip*> chips_;
    QWidget* chipBar_ = nullptr;
    QWidget* panelArea_ = nullptr;
    int windowGrowth_ = 0;  // what opening the panel area added to the window's height
    int windowLift_ = 0;    // how far the window moved up for it (too little room below)
    bool fitScheduled_ = false;
    QWidget* panelHolder_ = nullptr;
    QVBoxLayout* panelLayout_ = nullptr;
    QWidget* panel_ = nullptr;
    std::optional<ExportSettingsTab> panelTab_;
    std::optional<std::filesystem::path> playerMovie_;
    // Keep each control in step with the state without rebuilding it (a slider being dragged
    // must stay the same widget).
    std::vector<std::function<void(const ExportSettingsState&)>> syncs_;
    std::vector<std::function<void(const ExportSettingsState&)>> panelSyncs_;
    std::optional<std::tuple<bool, WebcamPosition, double, bool, double, double, double, qint64>> previewKey_;
    std::pair<bool, bool> audioBadgesShown_{false, false};
    QStackedWidget* gifRows_ = nullptr;
    QStackedWidget* quickRows_ = nullptr;
    QStackedWidget* timelineRows_ = nullptr;
};

}  // namespace vistrel::views
