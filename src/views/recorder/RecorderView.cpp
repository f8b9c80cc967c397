#include "views/recorder/RecorderView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTooltip.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/ExcludeFromScreenCapture.h"
#include "views/components/OrvaneSpinner.h"
#include "views/recorder/WindowAccessor.h"

namespace vistrel::views {

using designkit::Color;
using Panel = RecorderModel::Panel;

namespace {

// The full toolbar's backdrop: the head-up-display material under black at 50 %, in a
// rounded rectangle of radius 12 with a faint outline.
class ToolbarFace : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        const QPainterPath shape = designkit::continuousRoundedRect(area, 12);
        designkit::paintMaterial(painter, area, *this, designkit::Material::hudWindow,
                                 designkit::BlendingMode::behindWindow, &shape);
        designkit::fillPath(painter, shape, Color::black.withOpacity(0.5));
        designkit::strokeOutline(painter, area.adjusted(0.25, 0.25, -0.25, -0.25), 12,
                                 Color::white.withOpacity(0.08), 0.5);
    }
};

// The recording bar's capsule, black at 85 %.
class RecordingFace : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        designkit::fillPath(painter, designkit::continuousRoundedRect(area, area.height() / 2),
                            Color::black.withOpacity(0.85));
    }
};

// The faces' shadows: black at 35 %, radius 20, 8 down under the toolbar; black at 40 %,
// radius 12, 5 down under the recording capsule.
struct FaceShadow {
    double opacity;
    double radius;
    double dy;
};
constexpr FaceShadow kToolbarShadow{0.35, 20, 8};
constexpr FaceShadow kCapsuleShadow{0.40, 12, 5};
// Room around the faces for the larger shadow (it fades out before the window's edge), the
// same for both faces so that the bar's visible top stays where it was placed when the face
// changes.
constexpr QMargins kShadowRoom(20, 12, 20, 28);

// A vertical line of `color`, `lineHeight` high, with `padding` on each side.
class ThinDivider : public QWidget {
public:
    ThinDivider(double lineHeight, double padding, const Color& color, QWidget* parent)
        : QWidget(parent), lineHeight_(lineHeight), color_(color) {
        setFixedSize(static_cast<int>(1 + 2 * padding), static_cast<int>(lineHeight));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF((width() - 1) / 2.0, 0, 1, lineHeight_), color_.toQColor());
    }

private:
    double lineHeight_;
    Color color_;
};

}  // namespace

RecorderView::RecorderView(RecorderServices services, QWidget* parent) : OrvaneShapedWindow(parent) {
    setWindowTitle(QStringLiteral("Record"));
    setObjectName(QStringLiteral("recorder"));
    if (!services.placeWindow) services.placeWindow = [this] { placeUnderTopEdge(); };
    model_ = new RecorderModel(std::move(services), this);

    setContentsMargins(kShadowRoom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buildToolbar();
    buildRecordingBar();
    layout->addWidget(toolbar_);
    layout->addWidget(recordingBar_);
    // The window's shape follows the face shown: it changes with the face (a recording starts
    // or ends) and with the face's size, which the layout sets after the window's own resize.
    toolbar_->installEventFilter(this);
    recordingBar_->installEventFilter(this);
    accessor_ = new WindowAccessor(this);
    accessor_->lower();

    connect(model_, &RecorderModel::changed, this, &RecorderView::refresh);
    // A new level changes the microphone's indicator alone (its meter), many times a second.
    connect(model_, &RecorderModel::microphoneLevelChanged, this, &RecorderView::refreshMicrophone);
    refresh();
}

RecorderView::~RecorderView() {
    for (auto& [panel, popover] : popovers_) delete popover.data();
    delete errorAlert_.data();
    delete quitAlert_.data();
    if (appeared_) model_->disappear();
}

void RecorderView::buildToolbar() {
    toolbar_ = new ToolbarFace(this);
    toolbar_->setFixedHeight(46);
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto divider = [this] { return new ThinDivider(22, 10, Color::white.withOpacity(0.06), toolbar_); };

    close_ = new RecorderCloseButton([this] { model_->closeButtonClicked(); }, toolbar_);
    source_ = new RecorderControl([this] { model_->sourceButtonClicked(); }, toolbar_);
    camera_ = new RecorderControl([this] { model_->cameraIndicatorClicked(); }, toolbar_);
    microphone_ = new RecorderControl([this] { model_->microphoneIndicatorClicked(); }, toolbar_);
    audio_ = new RecorderControl([this] { model_->audioIndicatorClicked(); }, toolbar_);
    record_ = new RecorderControl([this] { model_->startRecording(); }, toolbar_);
    export_ = new RecorderControl([this] { model_->exportButtonClicked(); }, toolbar_);
    settings_ = new RecorderControl([this] { model_->settingsButtonClicked(); }, toolbar_);

    row->addSpacing(10);
    row->addWidget(close_);
    row->addWidget(divider());
    row->addWidget(source_);
    row->addWidget(divider());
    row->addWidget(camera_);
    row->addSpacing(2);
    row->addWidget(microphone_);
    row->addSpacing(2);
    row->addWidget(audio_);
    row->addWidget(divider());
    row->addWidget(record_);
    row->addSpacing(4);
    row->addWidget(export_);
    row->addSpacing(4);
    row->addWidget(settings_);
    row->addSpacing(10);

    setTooltip(close_, QStringLiteral("Quit"), std::nullopt);
    // The shortcut lines name the keys of this keyboard: the commands' Ctrl shortcuts.
    setTooltip(record_, QStringLiteral("Start Recording"), QStringLiteral("Ctrl+Shift+R"));
    setTooltip(settings_, QStringLiteral("Settings"), std::nullopt);
}

void RecorderView::buildRecordingBar() {
    recordingBar_ = new RecordingFace(this);
    auto* stack = new QVBoxLayout(recordingBar_);
    stack->setContentsMargins(16, 10, 16, 10);
    stack->setSpacing(0);

    runningRow_ = new QWidget(recordingBar_);
    auto* row = new QHBoxLayout(runningRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    pulse_ = new PulseDot(runningRow_);
    auto* rec = new QLabel(QStringLiteral("REC"), runningRow_);
    rec->setFont(designkit::systemFont(12, QFont::Bold));
    designkit::setForeground(rec, Color::white.withOpacity(0.7));
    pause_ = new RecordingBarButton([this] { model_->togglePause(); }, runningRow_);
    stop_ = new RecordingBarButton([this] { model_->stopRecording(); }, runningRow_);
    stop_->setSymbol(QStringLiteral("stop.fill"));
    stop_->setAccessibleName(QStringLiteral("Stop Recording"));
    setTooltip(stop_, QStringLiteral("Stop Recording"), QStringLiteral("Ctrl+."));
    row->addWidget(pulse_);
    row->addWidget(rec);
    row->addWidget(new ThinDivider(16, 0, Color::white.withOpacity(0.2), runningRow_));
    row->addWidget(pause_);
    row->addWidget(stop_);

    savingRow_ = new QWidget(recordingBar_);
    auto* saving = new QHBoxLayout(savingRow_);
    saving->setContentsMargins(0, 0, 0, 0);
    saving->setSpacing(12);
    // The system's small spinner scaled to 70 %, in white.
    auto* spinner = new OrvaneSpinner(14, 2, savingRow_);
    spinner->setColor(Color::white);
    saving->addWidget(spinner);
    auto* text = new QLabel(QStringLiteral("Saving..."), savingRow_);
    text->setFont(designkit::systemFont(12, QFont::Medium));
    designkit::setForeground(text, Color::white.withOpacity(0.7));
    saving->addWidget(text);

    stack->addWidget(runningRow_);
    stack->addWidget(savingRow_);
}

void RecorderView::setTooltip(QWidget* control, const QString& text, const std::optional<QString>& shortcut) {
    const QString full = shortcut ? text + '\n' + *shortcut : text;
    auto& current = tooltips_[control];
    if (current == full) return;
    current = full;
    for (auto* old : control->findChildren<designkit::OrvaneTooltipModifier*>(Qt::FindDirectChildrenOnly))
        delete old;
    auto* tooltip = designkit::orvaneTooltip(control, text, shortcut, Qt::BottomEdge);
    // Like the bar, its tooltips (windows of their own below it) never appear in a recording.
    connect(tooltip, &designkit::OrvaneTooltipModifier::pillCreated, this,
            [](QWidget* pill) { excludeFromScreenCapture(pill); });
}

QString RecorderView::tooltipText(const QWidget* control) const {
    const auto found = tooltips_.find(control);
    return found == tooltips_.end() ? QString() : found->second;
}

namespace {

// Shows `shown` in place of `hidden`, hiding that one first: showing a child lays its window out at
// once, so with both shown for a moment the bar's window would take the height of both (and the
// windows that open below the bar would keep clear of that height).
void showInstead(QWidget* shown, QWidget* hidden) {
    hidden->hide();
    shown->show();
}

}  // namespace

void RecorderView::refresh() {
    const CaptureEngine& engine = model_->engine();
    const bool recording = engine.isRecording();
    if (recording)
        showInstead(recordingBar_, toolbar_);
    else
        showInstead(toolbar_, recordingBar_);
    checkHoverLater();
    if (engine.isStopping())
        showInstead(savingRow_, runningRow_);
    else
        showInstead(runningRow_, savingRow_);

    const bool compact = model_->compactMode();
    source_->setLook(sourceButtonLook(CaptureSource::display, model_->isDisplaySourceSelected(), compact));
    refreshIndicators();

    auto labelled = [compact](const QString& symbol, const QString& caption, double width,
                              const Color& foreground, bool chip, const QString& name) {
        RecorderControlLook look;
        look.symbol = symbol;
        look.symbolSize = compact ? 18 : 15;
        look.iconRowHeight = compact ? 24 : 18;
        if (!compact) {
            look.caption = caption;
            look.levelRow = true;  // the clear 2-point strip
        }
        look.width = width;
        look.foreground = foreground;
        look.chipWhileHovered = chip;
        look.accessibleName = name;
        return look;
    };
    RecorderControlLook recordLook =
        labelled(QString(), QStringLiteral("Record"), 48, Color::white.withOpacity(0.5), true,
                 QStringLiteral("Start Recording"));
    recordLook.recordDot = true;
    recordLook.symbolSize = compact ? 14 : 10;
    record_->setLook(recordLook);
    const bool hasRecordings = model_->hasRecordings();
    const QString exportText =
        hasRecordings ? QStringLiteral("Export to Final Cut Pro") : QStringLiteral("No recordings available");
    export_->setLook(labelled(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"), 48,
                              Color::white.withOpacity(hasRecordings ? 0.5 : 0.25), hasRecordings,
                              exportText));
    setTooltip(export_, exportText, std::nullopt);
    settings_->setLook(labelled(QStringLiteral("gearshape.fill"), QStringLiteral("Settings"), 52,
                                Color::white.withOpacity(0.5), true, QStringLiteral("Settings")));

    const bool paused = engine.isPaused();
    pause_->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    pause_->setAccessibleName(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    setTooltip(pause_, paused ? QStringLiteral("Resume") : QStringLiteral("Pause"), std::nullopt);

    refreshPopovers();
    refreshAlerts();
}

void RecorderView::refreshIndicators() {
    const bool compact = model_->compactMode();
    MediaIndicatorState cam{QStringLiteral("video.slash"),
                            QStringLiteral("video.fill"),
                            QStringLiteral("Cam"),
                            model_->showWebcam(),
                            compact,
                            true,
                            model_->cameraIndicatorName(),
                            0,
                            false};
    MediaIndicatorState audio{QStringLiteral("speaker.slash"),
                              QStringLiteral("speaker.wave.2.fill"),
                              QStringLiteral("Audio"),
                              model_->isAudioActive(),
                              compact,
                              true,
                              std::nullopt,
                              0,
                              false};
    camera_->setLook(mediaIndicatorLook(cam));
    refreshMicrophone();
    audio_->setLook(mediaIndicatorLook(audio));
}

void RecorderView::refreshMicrophone() {
    const MediaIndicatorState mic{QStringLiteral("mic.slash"),
                                  QStringLiteral("mic.fill"),
                                  QStringLiteral("Mic"),
                                  model_->captureMicrophone(),
                                  model_->compactMode(),
                                  true,
                                  model_->selectedMicrophoneName(),
                                  model_->microphoneIndicatorLevel(),
                                  true};
    microphone_->setLook(mediaIndicatorLook(mic));
}

QWidget* RecorderView::anchorOf(Panel panel) const {
    switch (panel) {
        case Panel::settings:
            return settings_;
        case Panel::displayPicker:
            return source_;
        case Panel::microphonePicker:
            return microphone_;
        case Panel::webcamPicker:
            return camera_;
        case Panel::audioPicker:
            return audio_;
    }
    return settings_;
}

RecorderPopover* RecorderView::popover(Panel panel) const {
    const auto found = popovers_.find(panel);
    return found == popovers_.end() ? nullptr : found->second.data();
}

void RecorderView::refreshPopovers() {
    for (Panel panel : {Panel::settings, Panel::displayPicker, Panel::microphonePicker, Panel::webcamPicker,
                        Panel::audioPicker}) {
        QPointer<RecorderPopover>& popover = popovers_[panel];
        const bool wanted = model_->isShown(panel) && isVisible() && toolbar_->isVisible();
        if (wanted && !popover) {
            popover = new RecorderPopover(*model_, panel, this);
            excludeFromScreenCapture(popover);
            popover->popUp(anchorOf(panel));
        } else if (!wanted && popover) {
            popover->close();
        }
        if (!wanted && model_->isShown(panel) && !isVisible()) model_->setShown(panel, false);
    }
}

void RecorderView::refreshAlerts() {
    const auto& error = model_->engine().lastError();
    if (model_->showingError() && error && !errorAlert_) {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Recording Error"),
                                      QStringLiteral("Recording Error"), QMessageBox::Ok, nullptr,
                                      Qt::Dialog | Qt::WindowStaysOnTopHint);
        alert->setInformativeText(QString::fromUtf8(error->what()));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QMessageBox::finished, model_, [model = model_] { model->dismissError(); });
        errorAlert_ = alert;
        excludeFromScreenCapture(alert);
        alert->open();
    } else if (!model_->showingError() && errorAlert_) {
        errorAlert_->close();
    } else if (errorAlert_) {
        // A window opened meanwhile (the export window after a recording that failed) stays
        // behind the alert it came with.
        errorAlert_->raise();
        if (!errorAlert_->isActiveWindow()) errorAlert_->activateWindow();
    }

    if (model_->showQuitConfirm() && !quitAlert_) {
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Recording in Progress"),
                                      QStringLiteral("Recording in Progress"), QMessageBox::NoButton, nullptr,
                                      Qt::Dialog | Qt::WindowStaysOnTopHint);
        alert->setInformativeText(QStringLiteral(
            "If you quit now, the current recording will be lost. Stop the recording first to keep it."));
        QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        QPushButton* quit =
            alert->addButton(QStringLiteral("Quit Without Saving"), QMessageBox::DestructiveRole);
        alert->setDefaultButton(cancel);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QMessageBox::buttonClicked, model_, [model = model_, quit](QAbstractButton* button) {
            if (button == quit)
                model->quitWithoutSaving();
            else
                model->cancelQuit();
        });
        connect(alert, &QMessageBox::rejected, model_, [model = model_] { model->cancelQuit(); });
        quitAlert_ = alert;
        excludeFromScreenCapture(alert);  // asked while recording: never part of the movie
        alert->open();
    } else if (!model_->showQuitConfirm() && quitAlert_) {
        quitAlert_->close();
    }
}

void RecorderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    // The appearance runs once the bar is on screen (its permission request reads the screen).
    QTimer::singleShot(0, model_, [model = model_] { model->appear(); });
}

void RecorderView::closeEvent(QCloseEvent* event) {
    if (model_->engine().isRecording()) {
        // As the bar's own close button: a running recording is never dropped by a close.
        event->ignore();
        model_->closeButtonClicked();
        return;
    }
    QWidget::closeEvent(event);
    // The bar is gone: the level preview and the floating webcam preview go with it.
    if (appeared_) model_->disappear();
    appeared_ = false;
}

// The visible face's outline in the window: the toolbar's rounded rectangle or the capsule.
QPainterPath RecorderView::faceShape() const {
    const bool recording = !recordingBar_->isHidden();
    const QRectF area((recording ? recordingBar_ : toolbar_)->geometry());
    return designkit::continuousRoundedRect(area, recording ? area.height() / 2 : 12);
}

void RecorderView::paintEvent(QPaintEvent*) {
    const bool capsule = recordingBar_->isVisible();
    const QPainterPath shape = faceShape();
    const qreal ratio = devicePixelRatioF();
    if (shadow_.isNull() || shape != shadowShape_ || capsule != shadowOfCapsule_ ||
        shadow_.devicePixelRatio() != ratio || shadow_.size() != (QSizeF(size()) * ratio).toSize()) {
        shadow_ = QPixmap((QSizeF(size()) * ratio).toSize());
        shadow_.setDevicePixelRatio(ratio);
        shadow_.fill(Qt::transparent);
        QPainter painter(&shadow_);
        painter.setRenderHint(QPainter::Antialiasing);
        const FaceShadow& shadow = capsule ? kCapsuleShadow : kToolbarShadow;
        designkit::drawShadow(painter, shape, Color::black.withOpacity(shadow.opacity), shadow.radius, 0,
                              shadow.dy);
        shadowShape_ = shape;
        shadowOfCapsule_ = capsule;
    }
    QPainter(this).drawPixmap(0, 0, shadow_);
}

void RecorderView::placeUnderTopEdge() {
    // The face has just changed: the layout gives the bar its new size now rather than on a
    // later turn, so that the bar is centred at that size.
    if (QLayout* bar = layout()) bar->activate();
    WindowAccessor::positionNearNotch(this);
    // Placed again because the screens changed: the open popovers follow their controls, within
    // the screen's new area.
    followWithPopoversLater();
}

void RecorderView::followWithPopoversLater() {
    QTimer::singleShot(0, this, [this] {
        for (auto& [panel, popover] : popovers_)
            if (popover && popover->isVisible()) popover->popUp(anchorOf(panel));
    });
}

void RecorderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Whenever its width changes (the other face, compact mode) the bar is centred under the
    // top edge at the new width, wherever it stood; the open popovers follow their controls.
    const QSize old = event->oldSize();
    if (isVisible() && old.isValid() && old.width() != width()) {
        WindowAccessor::positionNearNotch(this);
        followWithPopoversLater();
    }
    updateFaceMask();
    checkHoverLater();
}

void RecorderView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    checkHoverLater();
}

void RecorderView::checkHoverLater() {
    if (hoverCheckPending_) return;
    hoverCheckPending_ = true;
    QTimer::singleShot(0, this, [this] {
        hoverCheckPending_ = false;
        checkHover();
    });
}

void RecorderView::checkHover() {
    // Only a real pointer can say where it is (not the offscreen platform's).
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // Qt works out which control the pointer is over when the pointer moves or crosses the
    // window's edge, and, when a face is shown or hidden, from the window's place as Qt knows it
    // then. The bar changes its size and place itself (each face centred) a moment after: a
    // control could be left drawn hovered with the pointer elsewhere, even off the bar. A control
    // the pointer is not over now is told that it left; the one it is over hears of it from Qt
    // when the pointer next moves (an entry told from here would be one Qt knows nothing of, and
    // whose leaving it would never tell).
    const QPoint pointer = QCursor::pos();
    QWidget* under = QApplication::widgetAt(pointer);
    for (QWidget* control : findChildren<QWidget*>()) {
        const auto* chip = qobject_cast<RecorderControl*>(control);
        const auto* close = qobject_cast<RecorderCloseButton*>(control);
        if (!chip && !close) continue;
        const bool hovered = chip ? chip->isHovered() : close->isHovered();
        const bool over = control->isVisible() && under && (under == control || control->isAncestorOf(under));
        if (hovered && !over) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(control, &leave);
        }
    }
}

bool RecorderView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == toolbar_ || watched == recordingBar_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::Resize:
                updateFaceMask();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecorderView::updateFaceMask() {
    // The face takes the clicks. Without a compositing manager the window is cut to the face it
    // shows (an OrvaneShapedWindow: opaque of the screen's own visual, so that every program
    // that reads the screen window by window reads it as it shows), and the face's shadow
    // painted in the room around it never shows. Under one the window has an alpha channel and
    // shows whole (the manager draws no shadow box around it): the soft shadow fades into the
    // desktop within the room, which takes no clicks.
    setFace(QRegion(faceShape().toFillPolygon().toPolygon()));
}

}  // namespace vistrel::views
