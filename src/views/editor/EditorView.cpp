#include "views/editor/EditorView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/capture/CaptureEngine.h"
#include "core/rendering/PreviewRenderer.h"
#include "core/support/Log.h"
#include "designkit/OrvaneAppearancePreset.h"
#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvaneButton.h"
#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTooltip.h"
#include "designkit/OrvaneTrafficLights.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/Alert.h"
#include "views/components/ExcludeFromScreenCapture.h"
#include "views/components/TimecodeDisplay.h"
#include "views/components/VistrelButtonStyle.h"
#include "views/components/WindowPlacement.h"
#include "views/editor/DiagnosticsPanelContent.h"
#include "views/editor/EditorAutoZoom.h"
#include "views/editor/EditorState.h"
#include "views/editor/EditorValues.h"
#include "views/editor/InspectorParts.h"
#include "views/editor/InspectorView.h"
#include "views/editor/ProjectDocument.h"
#include "views/editor/TimelineView.h"
#include "views/editor/VideoPreviewView.h"

namespace vistrel::views {
namespace {

using designkit::Color;
using designkit::OrvaneStyledButton;

// Black box that keeps its one child at 16:9, as large as fits and centred, with rounded corners.
class PreviewBox : public QWidget {
public:
    PreviewBox(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
        content->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(160, 90);
    }
    QRect box() const {
        const double ratio = 16.0 / 9.0;
        double w = width(), h = w / ratio;
        if (h > height()) {
            h = height();
            w = h * ratio;
        }
        return QRect(qRound((width() - w) / 2), qRound((height() - h) / 2), qRound(w), qRound(h));
    }

protected:
    void resizeEvent(QResizeEvent*) override { content_->setGeometry(box()); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        designkit::fillPath(p, designkit::continuousRoundedRect(QRectF(box()), 12), Color::black);
    }

private:
    QWidget* content_;
};

class Spacer : public QWidget {
public:
    explicit Spacer(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
};

// A full-width strip with a fixed fill behind its content.
class FilledStrip : public QWidget {
public:
    FilledStrip(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill_); }

private:
    QColor fill_;
};

OrvaneStyledButton* symbolButton(const char* symbol, const QString& name, double pointSize,
                                 const Color& color, QWidget* parent) {
    auto* button = new OrvaneStyledButton(QString(), IconButtonStyle::make(pointSize / 0.45), parent);
    button->setSymbol(symbol);
    button->setAccessibleName(name);
    designkit::setForeground(button, color);
    return button;
}

QLabel* textLabel(const QString& text, const QFont& font, const Color& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    designkit::setForeground(label, color);
    return label;
}

}  // namespace

EditorView::EditorView(ProjectDocument* document, CaptureEngine* engine, QWidget* parent)
    : QWidget(parent),
      document_(document),
      state_(new EditorState(this)),
      renderer_(new rendering::PreviewRenderer(this)),
      engine_(engine),
      autoZoomReceiver_(new QObject(this)) {
    document_->setParent(this);
    setAccessibleName(QStringLiteral("Editor"));

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* main = new QWidget(content);
    mainColumn_ = main;
    main->setMinimumWidth(mainColumnWidth);
    auto* mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    mainColumn->addWidget(buildActionBar());
    mainColumn->addWidget(buildPreviewArea(), 1);
    mainColumn->addWidget(buildTimelineArea());
    row->addWidget(main, 1);
    panelColumn_ = new designkit::OrvaneFloatingPanelColumn(
        320, designkit::OrvaneFloatingPanelColumn::Edge::trailing, content);
    row->addWidget(panelColumn_);
    buildPanels();

    const auto appearance = designkit::OrvaneAppearance::current();
    background_ =
        designkit::orvaneHudBackground(content, appearance.baseColor(), appearance.windowGlassDarkness);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    // On a screen too small for the whole editor, the window opens as large as the screen
    // allows and its content scrolls; the inspector then shows its tab whole in it.
    windowScroll_ = new WindowContentScrollArea(background_, this);
    fill->addWidget(windowScroll_);
    background_->installEventFilter(this);
    windowScroll_->viewport()->installEventFilter(this);
    connect(windowScroll_, &WindowContentScrollArea::roomChanged, this, &EditorView::fitMainColumnToTheRoom);
    // The window buttons belong to the content's top: where the content scrolls they go with
    // it, so nothing ever scrolls under them.
    trafficLights_ = new designkit::OrvaneTrafficLights(background_);
    trafficLights_->move(24, 16);
    trafficLights_->raise();

    connect(&designkit::OrvaneAppearance::shared(), &designkit::OrvaneAppearance::changed, this,
            &EditorView::readAppearance);
    connect(document_, &ProjectDocument::projectChanged, this, [this] {
        updatePreviewContent();
        const auto total = editor::totalDuration(document_->project());
        totalTime_->setVisible(total.has_value());
        if (total) totalTimeDisplay_->setTime(*total);
    });
    connect(document_, &ProjectDocument::modifiedChanged, this, &EditorView::updateTitle);
    connect(document_, &ProjectDocument::saved, this, &EditorView::updateTitle);
    connect(state_, &EditorState::activePanelsChanged, this, &EditorView::updatePanels);
    connect(state_, &EditorState::currentTimeChanged, this,
            [this](double time) { currentTimeDisplay_->setTime(time); });
    connect(state_, &EditorState::isPlayingChanged, this, [this](bool playing) {
        playButton_->setSymbol(playing ? "pause.fill" : "play.fill");
        playButton_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        playButton_->update();
    });
    connect(state_, &EditorState::zoomLevelChanged, this, [this](double level) {
        zoomPercent_->setText(QString::fromStdString(editor::zoomPercentText(level)));
    });

    updatePreviewContent();
    updatePanels();
    updateTitle();
    // The window itself holds the keyboard when it opens and after a click on a place that takes
    // no focus (the timeline, the preview, a button): Space or Return there presses nothing.
    // Tab still walks to the buttons.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    resize(defaultWidth, defaultHeight);
    excludeFromScreenCapture(this);
    designkit::orvaneTransparentWindow(this);
}

EditorView::~EditorView() {
    // The views go first, so the preview releases the renderer's GL objects in its own context
    // while the renderer still exists.
    delete background_;
}

QWidget* EditorView::buildActionBar() {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 40, 16, 8);
    layout->setSpacing(8);
    layout->addWidget(new Spacer(bar), 1);

    // What "Auto Zoom" made, or why it made none, said beside the button.
    autoZoomStatus_ = textLabel(QString(), designkit::orvaneFont(11, designkit::OrvaneFontWeight::regular),
                                Color::orvaneTextSecondary, bar);
    autoZoomStatus_->setAccessibleName(QStringLiteral("Auto Zoom Result"));
    autoZoomStatus_->setMaximumWidth(560);
    autoZoomStatus_->setVisible(false);
    layout->addWidget(autoZoomStatus_);

    auto* feedback =
        symbolButton("envelope.badge", QStringLiteral("Send Feedback…"), 13, Color::orvaneTextSecondary, bar);
    designkit::orvaneTooltip(feedback, QStringLiteral("Send Feedback…"), std::nullopt, Qt::BottomEdge);
    connect(feedback, &QAbstractButton::clicked, this, [this] {
        state_->setShowFeedbackSheet(true);
        if (!presentFeedbackSheet) {
            log::diagnostic("⚠️ The feedback sheet is not available in this version");
            state_->setShowFeedbackSheet(false);
            return;
        }
        QPointer<EditorState> state = state_;
        presentFeedbackSheet(this, [state] {
            if (state) state->setShowFeedbackSheet(false);
        });
    });
    layout->addWidget(feedback);

    auto* autoZoom = new OrvaneStyledButton(
        QStringLiteral("Auto Zoom"),
        VistrelButtonStyle::make(VistrelButtonStyle::Variant::secondary, VistrelButtonStyle::Size::small),
        bar);
    autoZoom->setSymbol("viewfinder");
    autoZoom->setAccessibleName(QStringLiteral("Auto Zoom"));
    connect(autoZoom, &QAbstractButton::clicked, this, &EditorView::generateAutoZoom);
    layout->addWidget(autoZoom);

    auto* exportButton = new OrvaneStyledButton(
        QStringLiteral("Export"),
        VistrelButtonStyle::make(VistrelButtonStyle::Variant::primary, VistrelButtonStyle::Size::small), bar);
    exportButton->setSymbol("square.and.arrow.up");
    exportButton->setAccessibleName(QStringLiteral("Export"));
    connect(exportButton, &QAbstractButton::clicked, this, [] { log::diagnostic("Export project"); });
    layout->addWidget(exportButton);

    for (EditorPanel panel : allEditorPanels) {
        auto* toggle = new designkit::OrvanePanelToggleButton(
            panelIcon(panel), state_->isPanelActive(panel), panelTitle(panel),
            [this, panel] { state_->togglePanel(panel); }, bar);
        toggle->setAccessibleName(panelTitle(panel));
        toggles_[static_cast<int>(panel)] = toggle;
        layout->addWidget(toggle);
    }
    return bar;
}

QWidget* EditorView::buildEmptyState() {
    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);
    class Symbol : public QWidget {
    public:
        explicit Symbol(QWidget* parent) : QWidget(parent) { setFixedSize(56, 48); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            designkit::paintSymbol(p, "film", QRectF(rect()), Color::white.withOpacity(0.3));
        }
    };
    column->addWidget(new Symbol(empty), 0, Qt::AlignHCenter);
    emptyTitle_ = textLabel(QStringLiteral("No Recording"),
                            designkit::orvaneFont(18, designkit::OrvaneFontWeight::demiBold),
                            Color::white.withOpacity(0.7), empty);
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    column->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyDetail_ = textLabel(QStringLiteral("Record a screen capture or import media"),
                             designkit::orvaneFont(14, designkit::OrvaneFontWeight::regular),
                             Color::white.withOpacity(0.4), empty);
    emptyDetail_->setAlignment(Qt::AlignHCenter);
    emptyDetail_->setWordWrap(true);
    // Across the column (centred text), so a wrapped sentence gets the height of all its lines.
    emptyDetail_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    column->setContentsMargins(24, 0, 24, 0);
    column->addWidget(emptyDetail_);
    column->addSpacing(8);
    auto* import = new OrvaneStyledButton(
        QStringLiteral("Import Media"),
        VistrelButtonStyle::make(VistrelButtonStyle::Variant::primary, VistrelButtonStyle::Size::medium),
        empty);
    import->setSymbol("plus");
    import->setAccessibleName(QStringLiteral("Import Media"));
    importButton_ = import;
    column->addWidget(import, 0, Qt::AlignHCenter);
    return empty;
}

QWidget* EditorView::buildPreviewArea() {
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    previewStack_ = new QStackedWidget;
    preview_ = new VideoPreviewView(document_, state_, renderer_, previewStack_);
    emptyState_ = buildEmptyState();
    previewStack_->addWidget(preview_);
    previewStack_->addWidget(emptyState_);
    connect(preview_, &VideoPreviewView::movieFailed, this, [this](const QString& reason) {
        movieFailure_ = reason;
        updatePreviewContent();
    });
    column->addWidget(new PreviewBox(previewStack_, area), 1);
    column->addWidget(buildTransport(), 0, Qt::AlignHCenter);
    return area;
}

QWidget* EditorView::buildTransport() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* back =
        symbolButton("gobackward.10", QStringLiteral("Skip Back 10 Seconds"), 13, Color::secondary, row);
    playButton_ = symbolButton("play.fill", QStringLiteral("Play"), 14, Color::primary, row);
    auto* forward =
        symbolButton("goforward.10", QStringLiteral("Skip Forward 10 Seconds"), 13, Color::secondary, row);
    connect(back, &QAbstractButton::clicked, this,
            [this] { state_->setCurrentTime(editor::skipBack(state_->currentTime())); });
    connect(playButton_, &QAbstractButton::clicked, this,
            [this] { state_->setPlaying(!state_->isPlaying()); });
    connect(forward, &QAbstractButton::clicked, this, [this] {
        state_->setCurrentTime(
            editor::skipForward(state_->currentTime(), editor::totalDuration(document_->project())));
    });
    layout->addWidget(back);
    layout->addWidget(playButton_);
    layout->addWidget(forward);
    return row;
}

QWidget* EditorView::buildTimelineArea() {
    auto* area = new FilledStrip(QColor::fromRgbF(0.08f, 0.08f, 0.08f), nullptr);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new FilledStrip(Color::primary.withOpacity(0.03).toQColor(), area);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    currentTimeDisplay_ = new TimecodeDisplay(0, true, 50, TimecodeDisplay::Size::medium, header);
    currentTimeDisplay_->setAccessibleName(QStringLiteral("Current Time"));
    headerRow->addWidget(currentTimeDisplay_);
    headerRow->addStretch(1);
    totalTime_ = new QWidget(header);
    auto* total = new QHBoxLayout(totalTime_);
    total->setContentsMargins(0, 0, 0, 0);
    total->setSpacing(4);
    total->addWidget(
        textLabel(QStringLiteral("/"), designkit::systemFont(13), Color::orvaneTextTertiary, totalTime_));
    totalTimeDisplay_ = new TimecodeDisplay(editor::totalDuration(document_->project()).value_or(0), false,
                                            50, TimecodeDisplay::Size::medium, totalTime_);
    totalTimeDisplay_->setAccessibleName(QStringLiteral("Total Time"));
    total->addWidget(totalTimeDisplay_);
    totalTime_->setVisible(editor::totalDuration(document_->project()).has_value());
    headerRow->addWidget(totalTime_);

    auto* zoomOut = new OrvaneStyledButton(QString(), IconButtonStyle::make(28), header);
    zoomOut->setSymbol("minus.magnifyingglass");
    zoomOut->setAccessibleName(QStringLiteral("Zoom Out"));
    zoomPercent_ =
        textLabel(QStringLiteral("100%"), designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular),
                  Color::secondary, header);
    zoomPercent_->setFixedWidth(44);
    zoomPercent_->setAlignment(Qt::AlignCenter);
    zoomPercent_->setAccessibleName(QStringLiteral("Timeline Zoom"));
    auto* zoomIn = new OrvaneStyledButton(QString(), IconButtonStyle::make(28), header);
    zoomIn->setSymbol("plus.magnifyingglass");
    zoomIn->setAccessibleName(QStringLiteral("Zoom In"));
    connect(zoomOut, &QAbstractButton::clicked, this,
            [this] { state_->setZoomLevel(editor::zoomOut(state_->zoomLevel())); });
    connect(zoomIn, &QAbstractButton::clicked, this,
            [this] { state_->setZoomLevel(editor::zoomIn(state_->zoomLevel())); });
    headerRow->addSpacing(8);
    headerRow->addWidget(zoomOut);
    headerRow->addWidget(zoomPercent_);
    headerRow->addWidget(zoomIn);
    column->addWidget(header);

    timeline_ = new TimelineView(document_, state_, area);
    timeline_->setFixedHeight(280);
    column->addWidget(timeline_);
    return area;
}

void EditorView::buildPanels() {
    inspector_ = new InspectorView(document_, state_);
    diagnostics_ = new DiagnosticsPanelContent(engine_ ? engine_.data() : &CaptureEngine::shared());
    QWidget* contents[2] = {inspector_, diagnostics_};
    for (EditorPanel panel : allEditorPanels) {
        const int i = static_cast<int>(panel);
        auto* card = new designkit::OrvaneFloatingPanel(
            panelTitle(panel), std::string(panelIcon(panel)), nullptr,
            [this, panel] { state_->closePanel(panel); }, contents[i]);
        card->setAccessibleName(panelTitle(panel));
        if (card->closeButton())
            card->closeButton()->setAccessibleName(QStringLiteral("Close ") + panelTitle(panel));
        panels_[i] = card;
        panelColumn_->addPanel(card);
    }
}

QWidget* EditorView::panel(int index) const {
    if (index < 0 || index > 1 || !state_->isPanelActive(static_cast<EditorPanel>(index))) return nullptr;
    return panels_[index];
}

void EditorView::updatePanels() {
    // Each panel keeps its place in the column (inspector above diagnostics) whatever the order
    // in which they were opened. While the column stays on screen, a panel opening or closing in
    // it grows or shrinks (0.2 s) as the other makes room or takes it. The column itself slides
    // in from the trailing edge and out to it (0.2 s) when the first panel opens or the last one
    // closes, with its panels as they stand. Before the window is shown all just take their state.
    // A panel closed while it holds the keyboard (its close button pressed with Space) hands it
    // to the panel's toggle in the action bar.
    const bool anyPanel = !state_->activePanels().empty();
    const bool columnStays = anyPanel && panelColumn_->isPresented() && isVisible();
    QWidget* focus = QApplication::focusWidget();
    for (EditorPanel panel : allEditorPanels) {
        const int i = static_cast<int>(panel);
        toggles_[i]->setActive(state_->isPanelActive(panel));
        if (!state_->isPanelActive(panel) && focus && panels_[i]->isAncestorOf(focus))
            toggles_[i]->setFocus(Qt::OtherFocusReason);
        if (anyPanel) panelColumn_->setPanelShown(panels_[i], state_->isPanelActive(panel), columnStays);
    }
    panelColumn_->setPresented(anyPanel, isVisible());
}

void EditorView::updatePreviewContent() {
    const OrvaneProject& project = document_->project();
    const bool hasMovie = !project.clips.empty() && project.clips.front().sourceURL.has_value();
    std::filesystem::path movie;
    if (hasMovie) movie = project.clips.front().sourceURL->filePath().value_or(std::filesystem::path());
    // A movie that is not there, or that the preview could not read, is named in the empty
    // state instead of leaving a black box.
    QString problem;
    if (hasMovie) {
        std::error_code error;
        // The name and its folder apart, so the sentence wraps between them.
        const QString name = QStringLiteral("“%1”").arg(QString::fromStdString(
            movie.empty() ? project.clips.front().sourceURL->string() : movie.filename().string()));
        const QString folder =
            QStringLiteral("“%1”").arg(QString::fromStdString(movie.parent_path().string()));
        if (movie.empty())
            problem = QStringLiteral("The first clip's movie %1 is not a file on this computer.").arg(name);
        else if (!std::filesystem::exists(movie, error))
            problem =
                QStringLiteral("The first clip's movie %1 is missing from the folder %2.").arg(name, folder);
        else if (movie != shownMovie_)
            movieFailure_.clear();  // another movie: its own failure, if any, comes from the preview
        if (problem.isEmpty() && !movieFailure_.isEmpty())
            problem = QStringLiteral("The first clip's movie %1 in the folder %2 cannot be shown (%3).")
                          .arg(name, folder, movieFailure_);
    }
    shownMovie_ = movie;
    const bool showMovie = hasMovie && problem.isEmpty();
    emptyTitle_->setText(problem.isEmpty() ? QStringLiteral("No Recording")
                                           : QStringLiteral("Movie Not Available"));
    emptyDetail_->setText(problem.isEmpty() ? QStringLiteral("Record a screen capture or import media")
                                            : problem);
    importButton_->setVisible(problem.isEmpty());
    previewStack_->setCurrentWidget(showMovie ? static_cast<QWidget*>(preview_) : emptyState_);
}

QString EditorView::emptyStateTitle() const { return emptyTitle_->text(); }
QString EditorView::emptyStateDetail() const { return emptyDetail_->text(); }
QString EditorView::autoZoomStatus() const { return autoZoomStatusText_; }

void EditorView::setAutoZoomStatus(const QString& text) {
    autoZoomStatusText_ = text;
    autoZoomStatus_->setToolTip(text);
    autoZoomStatus_->setText(
        autoZoomStatus_->fontMetrics().elidedText(text, Qt::ElideMiddle, autoZoomStatus_->maximumWidth()));
    autoZoomStatus_->setVisible(!text.isEmpty());
}

void EditorView::updateTitle() {
    setWindowTitle(document_->displayName() + QStringLiteral("[*]"));
    setWindowModified(document_->isModified());
}

void EditorView::readAppearance() {
    const auto appearance = designkit::OrvaneAppearance::current();
    designkit::setOrvaneHudTint(background_, appearance.baseColor(), appearance.windowGlassDarkness);
}

void EditorView::resizeEvent(QResizeEvent*) { trafficLights_->raise(); }

bool EditorView::eventFilter(QObject* watched, QEvent* event) {
    // The content's layout has taken its new least size by the time its request reaches a filter.
    if ((watched == background_ && event->type() == QEvent::LayoutRequest) ||
        (windowScroll_ && watched == windowScroll_->viewport() && event->type() == QEvent::Resize))
        fitInspectorToTheRoom();
    return QWidget::eventFilter(watched, event);
}

// The main column is `mainColumnWidth` wide at least where the window's room holds that beside the
// panel column (and a scroll bar); where the room is narrower (a small screen, or one at 2×) it
// gives up width down to what its own rows need, so that the inspector shows whole beside it and
// nothing scrolls sideways.
void EditorView::fitMainColumnToTheRoom(const QSize& room) {
    const int panels = std::max(panelColumn_->minimumWidth(), panelColumn_->minimumSizeHint().width());
    const int scrollBar = windowScroll_->verticalScrollBar()->sizeHint().width();
    const int ownNeed = mainColumn_->layout()->minimumSize().width();
    mainColumn_->setMinimumWidth(
        std::max(ownNeed, std::min(mainColumnWidth, room.width() - panels - scrollBar)));
}

// One scroll reaches everything: where the window is shorter than the editor's least height with
// the inspector scrolling its tab (the main column, or the panels, need more), the window's
// content scrolls anyway, and the inspector asks for its tab's whole height in it rather than
// scrolling it a second time inside the scrolled window. Where the window holds the rest, the
// inspector scrolls its tab in the room its card has.
void EditorView::fitInspectorToTheRoom() {
    if (!windowScroll_ || !inspector_ || !mainColumn_) return;
    // The least height a layout gives the part (none for a hidden one).
    const auto least = [](QWidget* part) {
        return part->isHidden() ? 0 : QWidgetItem(part).minimumSize().height();
    };
    const int main = least(mainColumn_);
    const int column = least(panelColumn_);
    // The panel column's panels are stacked: the inspector's part of its least height is its own.
    const int inspectorExtra =
        panelColumn_->isHidden() || panels_[0]->isHidden() ? 0 : inspector_->wholeExtra();
    const int margins = least(background_) - std::max(main, column);
    const int scrolling = margins + std::max(main, column - inspectorExtra);
    inspector_->setShownWhole(scrolling > windowScroll_->viewport()->height());
}

bool EditorView::save() {
    try {
        document_->save();
        return true;
    } catch (const std::exception& e) {
        log::diagnostic(std::string("❌ Could not save the project: ") + e.what());
        const QString title = QStringLiteral("Could Not Save “%1”").arg(document_->displayName());
        const QString text = QString::fromStdString(saveFailureSentence(e, document_->filePath())) +
                             QStringLiteral(" Your changes are still open in the editor.");
        if (reportSaveError) {
            reportSaveError(title, text);
        } else {
            std::unique_ptr<QMessageBox> box(
                makeAlert(QMessageBox::Warning, title, text, QMessageBox::Ok, this));
            box->exec();
        }
        return false;
    }
}

void EditorView::closeEvent(QCloseEvent* event) {
    if (!document_->isModified()) {
        event->accept();
        return;
    }
    UnsavedChoice choice = UnsavedChoice::cancel;
    if (askToSave) {
        choice = askToSave(this);
    } else {
        QMessageBox box(
            QMessageBox::Warning, QStringLiteral("Unsaved Changes"),
            QStringLiteral("Do you want to save the changes made to “%1”?").arg(document_->displayName()),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setInformativeText(QStringLiteral("Your changes will be lost if you don’t save them."));
        box.setDefaultButton(QMessageBox::Save);
        const int answer = box.exec();
        choice = answer == QMessageBox::Save      ? UnsavedChoice::save
                 : answer == QMessageBox::Discard ? UnsavedChoice::discard
                                                  : UnsavedChoice::cancel;
    }
    if (choice == UnsavedChoice::cancel || (choice == UnsavedChoice::save && !save())) {
        event->ignore();
        return;
    }
    event->accept();
}

void EditorView::generateAutoZoom() {
    const OrvaneProject& project = document_->project();
    std::optional<std::filesystem::path> cursorFile;
    if (!project.clips.empty() && project.clips.front().cursorMetadataURL)
        cursorFile = project.clips.front().cursorMetadataURL->filePath();
    if (!cursorFile) {
        log::diagnostic("No cursor metadata available for auto-zoom");
        setAutoZoomStatus(QString::fromStdString(editor::autoZoomNoTrackText()));
        emit autoZoomFinished();
        return;
    }
    const double level = project.settings.autoZoomLevel;
    const double duration = project.settings.autoZoomDuration;
    const Size resolution = project.settings.resolution;
    // The track runs on the recording's clock: the clip's source reaches its out point, and the
    // project may run longer.
    const double movieDuration = std::max(project.duration(), project.clips.front().outPoint);
    // The result comes back through a receiver owned by this window: once the window is gone,
    // the pointer is null on the main thread and the late result is dropped.
    QPointer<QObject> receiver = autoZoomReceiver_;
    QPointer<ProjectDocument> document = document_;
    QPointer<EditorView> view = this;
    QThreadPool::globalInstance()->start(
        [file = *cursorFile, level, duration, resolution, movieDuration, receiver, document, view] {
            std::vector<ZoomRegion> regions;
            std::string error, sentence;
            try {
                regions = editor::generateAutoZoomRegions(file, level, duration, resolution, movieDuration);
            } catch (const std::exception& e) {
                error = e.what();
                sentence = editor::autoZoomFailureText(e, file);
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [regions = std::move(regions), error, sentence, receiver, document, view]() mutable {
                    if (!receiver || !document) return;
                    if (!error.empty()) {
                        log::diagnostic("❌ Failed to load cursor metadata: " + error);
                        if (view) view->setAutoZoomStatus(QString::fromStdString(sentence));
                    } else {
                        OrvaneProject project = document->project();
                        regions = editor::fitAutoZoomRegions(std::move(regions), editor::totalDuration(project));
                        const std::size_t count = regions.size();
                        if (view)
                            view->setAutoZoomStatus(QString::fromStdString(editor::autoZoomResultText(count)));
                        project.zoomRegions = std::move(regions);
                        document->setProject(std::move(project));
                        log::diagnostic("✅ Generated " + std::to_string(count) +
                                        " zoom regions from cursor data");
                    }
                    if (view) emit view->autoZoomFinished();
                },
                Qt::QueuedConnection);
        });
}

}  // namespace vistrel::views
