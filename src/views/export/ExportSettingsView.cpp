#include "views/export/ExportSettingsView.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvaneButton.h"
#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/DesktopOpener.h"
#include "views/components/OrvaneSpinner.h"
#include "views/components/OrvaneToggle.h"
#include "views/components/VistrelButtonStyle.h"
#include "views/components/WindowPlacement.h"
#include "views/export/ExportSettingsWidgets.h"
#include "views/export/PreviewPlayer.h"
#include "views/export/SymbolImage.h"
#include "views/export/ViewParts.h"

namespace vistrel::views {

using designkit::Color;
using designkit::OrvaneFontWeight;
namespace fs = std::filesystem;

namespace {

const Color kGreen{0.204, 0.780, 0.349, 1};
constexpr double kChipRadius = 6;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QHBoxLayout* row(int spacing, QWidget* parent = nullptr) {
    auto* layout = parent ? new QHBoxLayout(parent) : new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QProgressBar* progressBar(int width, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 6);
    bar->setAccessibleName(QStringLiteral("Progress"));
    return bar;
}

// A bar's running row: a progress bar of the given width and its status text.
struct ProgressRow {
    QWidget* widget;
    QProgressBar* bar;
    QLabel* text;
};
ProgressRow progressRow(int width, int spacing, bool trailing) {
    auto* widget = new QWidget;
    auto* layout = row(spacing, widget);
    if (trailing) layout->addStretch(1);
    auto* bar = progressBar(width, widget);
    auto* text = noteLabel(QString(), widget, Color::secondary);
    layout->addWidget(bar);
    layout->addWidget(text);
    if (!trailing) layout->addStretch(1);
    return {widget, bar, text};
}

// A failed run's sentence in a bar: the note style, whole, wrapped onto as many lines as it
// needs (what failed, the path and the cause), never cut.
SentenceLabel* failureSentence(int preferredWidth, QWidget* parent) {
    auto* sentence = new SentenceLabel(preferredWidth, 200, parent);
    sentence->setFont(designkit::orvaneFont(10, OrvaneFontWeight::regular));
    designkit::setForeground(sentence, Color::secondary);
    return sentence;
}

void setProgress(QProgressBar* bar, double fraction) {
    bar->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
}

}  // namespace

// --- Chip ---

ExportFilterChip::ExportFilterChip(const FilterChipSpec& spec, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), spec_(spec), active_(spec.isActive ? 1 : 0) {
    setCursor(Qt::PointingHandCursor);
    activation_ = new QVariantAnimation(this);
    activation_->setDuration(150);
    activation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(activation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        active_ = value.toDouble();
        update();
    });
    setText(qs(spec.label));
    setAccessibleName(qs(spec.label));
    designkit::orvaneFocusRing(this, [this] {
        return designkit::FocusRingShape{QRectF(rect()), kChipRadius};
    });
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void ExportFilterChip::setSpec(const FilterChipSpec& spec) {
    if (spec.label == spec_.label && spec.isActive == spec_.isActive && spec.isEnabled == spec_.isEnabled &&
        spec.icon == spec_.icon)
        return;
    const bool resized = spec.label != spec_.label || spec.isEnabled != spec_.isEnabled;
    if (spec.isActive != spec_.isActive) {
        // Opening or closing its tab tints the chip in 0.15 s, easing in and out.
        activation_->stop();
        activation_->setStartValue(active_);
        activation_->setEndValue(spec.isActive ? 1.0 : 0.0);
        activation_->start();
    }
    spec_ = spec;
    setText(qs(spec.label));
    setAccessibleName(qs(spec.label));
    if (resized) updateGeometry();
    update();
}

QSize ExportFilterChip::sizeHint() const {
    const QFontMetrics metrics(designkit::orvaneFont(12, OrvaneFontWeight::medium));
    int width = 12 + 11 + 5 + metrics.horizontalAdvance(text()) + 12;
    if (spec_.isEnabled) width += 5 + 6;
    return {width, std::max(metrics.height(), 12) + 14};
}

void ExportFilterChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const Color accent = Color::orvaneAccent;
    designkit::fillPath(p, designkit::continuousRoundedRect(frame, kChipRadius),
                        Color::primary.withOpacity(0.06).mixed(accent.withOpacity(0.25), active_));
    if (active_ > 0)
        designkit::strokeInside(p, QRectF(rect()), kChipRadius, accent.withOpacity(0.6 * active_), 1);
    const Color foreground = Color::primary.mixed(accent, active_);
    double x = 12;
    const double mid = height() / 2.0;
    designkit::paintSymbol(p, spec_.icon, QRectF(x, mid - 5.5, 11, 11), foreground);
    x += 11 + 5;
    p.setFont(designkit::orvaneFont(12, OrvaneFontWeight::medium));
    p.setPen(foreground.toQColor());
    const int textWidth = p.fontMetrics().horizontalAdvance(text());
    p.drawText(QRectF(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + 5;
    if (spec_.isEnabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen.toQColor());
        p.drawEllipse(QRectF(x, mid - 3, 6, 6));
    }
}

// --- Preview ---

namespace {

// A round marker of the webcam overlay.
class PositionMarker : public QAbstractButton {
public:
    PositionMarker(WebcamPosition position, QWidget* parent) : QAbstractButton(parent), position_(position) {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        designkit::orvaneFocusRing(this, [this] {
            return designkit::FocusRingShape{QRectF(rect()), 0, true};
        });
        setAccessibleName(QStringLiteral("Move webcam to ") +
                          QString::fromUtf8(rawValue(position).data(), int(rawValue(position).size())));
    }
    WebcamPosition position() const { return position_; }
    bool selected = false;
    // How far the marker is drawn as selected, 0 … 1: the selected one is invisible (the
    // picture sits there instead), the others show; a change of place fades between the two.
    double selectedness = 0;
    double fadeFrom = 0;  // the selectedness when the last change of place began

protected:
    void paintEvent(QPaintEvent*) override {
        const double s = std::clamp(selectedness, 0.0, 1.0);
        if (s >= 1) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(1 - s);
        p.setPen(Qt::NoPen);
        p.setBrush(Color::white.withOpacity(0.2).mixed(Color::accentColor, s).toQColor());
        p.drawEllipse(QRectF(0, 0, 28, 28));
        designkit::paintSymbol(p, "camera.fill", QRectF(8, 8, 12, 12),
                               Color::white.withOpacity(0.6).mixed(Color::white, s));
    }

private:
    WebcamPosition position_;
};

}  // namespace

ExportPreviewArea::ExportPreviewArea(std::shared_ptr<ExportSettingsModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setAccessibleName(QStringLiteral("Preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(leastHeight);
    spinner_ = new OrvaneSpinner(24, 2, this);
    glideAnimation_ = new QVariantAnimation(this);
    glideAnimation_->setDuration(200);
    glideAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    glideAnimation_->setStartValue(1.0);
    glideAnimation_->setEndValue(0.0);
    connect(glideAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        glide_ = value.toDouble();
        // The markers' opacity follows the same 0.2 s ease.
        for (auto* m : markers_) {
            auto* marker = static_cast<PositionMarker*>(m);
            const double target = marker->selected ? 1 : 0;
            marker->selectedness = target + (marker->fadeFrom - target) * glide_;
            marker->update();
        }
        update();
    });
    for (WebcamPosition position : allCases<WebcamPosition>()) {
        auto* marker = new PositionMarker(position, this);
        connect(marker, &QAbstractButton::clicked, this, [this, position] {
            model_->update([&](ExportSettingsState& s) { s.settings.webcamPosition = position; });
        });
        markers_.push_back(marker);
    }
    sync();
}

QRectF ExportPreviewArea::previewRect() const {
    const double w = width(), h = height();
    double pw = w, ph = w * 9.0 / 16.0;
    if (ph > h) {
        ph = h;
        pw = h * 16.0 / 9.0;
    }
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

QAbstractButton* ExportPreviewArea::marker(WebcamPosition position) const {
    for (auto* m : markers_)
        if (static_cast<PositionMarker*>(m)->position() == position) return m;
    return nullptr;
}

void ExportPreviewArea::setFrame(const QImage& frame) {
    frame_ = frame;
    sync();
}

void ExportPreviewArea::setFailure(const QString& sentence) {
    if (sentence == failure_) return;
    failure_ = sentence;
    setAccessibleDescription(failure_);
    sync();
}

void ExportPreviewArea::sync() {
    const auto& state = model_->state();
    // A new webcam place: the picture glides there in 0.2 s (ease in and out) from where it is,
    // and the markers fade with it.
    const bool glides = shownPosition_ && *shownPosition_ != state.settings.webcamPosition && isVisible();
    const bool gliding = glides || glideAnimation_->state() == QAbstractAnimation::Running;
    for (auto* m : markers_) {
        auto* marker = static_cast<PositionMarker*>(m);
        marker->setVisible(state.hasWebcam);
        marker->selected = marker->position() == state.settings.webcamPosition;
        if (glides) marker->fadeFrom = marker->selectedness;
        if (!gliding) marker->selectedness = marker->selected ? 1 : 0;
        marker->update();
    }
    if (glides) {
        const QSizeF size = previewRect().size();
        const double scale = state.settings.webcamScale;
        const QPointF from = webcamSquare(*shownPosition_, size, scale).center() + glide_ * glideOffset_;
        glideOffset_ = from - webcamSquare(state.settings.webcamPosition, size, scale).center();
        glideAnimation_->stop();
        glideAnimation_->start();
    }
    shownPosition_ = state.settings.webcamPosition;
    spinner_->setVisible(frame_.isNull() && failure_.isEmpty());
    placeMarkers();
    update();
}

void ExportPreviewArea::paintFailure(QPainter& p, const QRectF& preview, bool overPicture) const {
    if (overPicture) p.fillRect(preview, Color::black.withOpacity(0.6).toQColor());
    // The sentence in centred lines, broken between words (a path, anywhere) to fit the picture.
    const double width = std::max(40.0, std::min(preview.width() - 48, 460.0));
    QTextLayout layout(failure_, designkit::orvaneFont(12, OrvaneFontWeight::medium));
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    constexpr double symbol = 20, gap = 8;
    const double top = preview.center().y() - (symbol + gap + height) / 2;
    designkit::paintSymbol(p, "exclamationmark.triangle.fill",
                           QRectF(preview.center().x() - symbol / 2, top, symbol, symbol),
                           Color::systemOrange);
    p.setPen(Color::white.withOpacity(0.9).toQColor());
    layout.draw(&p, QPointF(preview.center().x() - width / 2, top + symbol + gap));
}

void ExportPreviewArea::placeMarkers() {
    const QRectF preview = previewRect();
    const auto& settings = model_->state().settings;
    for (auto* m : markers_) {
        auto* marker = static_cast<PositionMarker*>(m);
        const QRectF square = webcamSquare(marker->position(), preview.size(), settings.webcamScale);
        const QPointF centre = preview.topLeft() + square.center();
        marker->move(static_cast<int>(std::lround(centre.x() - 14)),
                     static_cast<int>(std::lround(centre.y() - 14)));
    }
    spinner_->move(static_cast<int>(preview.center().x() - spinner_->width() / 2.0),
                   static_cast<int>(preview.center().y() - spinner_->height() / 2.0));
}

void ExportPreviewArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeMarkers();
}

void ExportPreviewArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF preview = previewRect();
    const QPainterPath shape = designkit::continuousRoundedRect(preview, 12);
    const auto& state = model_->state();

    p.save();
    p.setClipPath(shape);
    if (frame_.isNull()) {
        p.fillRect(preview, Color::black.withOpacity(0.5).toQColor());
    } else {
        p.fillRect(preview, Qt::black);
        QSizeF size = frame_.size();
        size.scale(preview.size(), Qt::KeepAspectRatio);
        const QRectF target(preview.center().x() - size.width() / 2, preview.center().y() - size.height() / 2,
                            size.width(), size.height());
        p.drawImage(target, frame_);
    }
    if (!failure_.isEmpty()) paintFailure(p, preview, !frame_.isNull());
    p.restore();
    designkit::strokeInside(p, preview, 12, Color::white.withOpacity(0.1), 1);

    // The webcam's first picture at the chosen place.
    const QImage& thumbnail = model_->webcamThumbnail();
    if (state.hasWebcam && !thumbnail.isNull()) {
        const QRectF square =
            webcamSquare(state.settings.webcamPosition, preview.size(), state.settings.webcamScale)
                .translated(preview.topLeft() + glide_ * glideOffset_);
        const double radius = webcamCornerRadius(square.width(), state.settings.webcamRoundCorners);
        const QPainterPath inset = designkit::continuousRoundedRect(square, radius);
        designkit::drawShadow(p, inset, Color::black.withOpacity(0.5), 8, 0, 4);
        p.save();
        p.setClipPath(inset);
        // Fill the square, the overflow cropped.
        QSizeF size = thumbnail.size();
        size.scale(square.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(square.center().x() - size.width() / 2, square.center().y() - size.height() / 2,
                           size.width(), size.height()),
                    thumbnail);
        p.restore();
        QPen pen(Color::orvaneAccent.withOpacity(0.8).toQColor(), 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(
            designkit::continuousRoundedRect(square.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1)));
    }

    // Duration and resolution badges at the top left.
    const QFont font = designkit::orvaneFont(10, OrvaneFontWeight::regular);
    const QFontMetricsF metrics(font);
    const QString duration = qs(formatDuration(state.duration));
    const QString resolution = qs(formatResolution(state.resolution));
    const double icon = 11;
    const double contentWidth = icon + 4 + metrics.horizontalAdvance(duration) + 10 + icon + 4 +
                                metrics.horizontalAdvance(resolution);
    const QRectF capsule(preview.left() + 10, preview.top() + 10, contentWidth + 20, metrics.height() + 12);
    designkit::fillPath(p, designkit::continuousRoundedRect(capsule, 6), Color::black.withOpacity(0.5));
    const Color ink = Color::white.withOpacity(0.9);
    double x = capsule.left() + 10;
    const double mid = capsule.center().y();
    p.setFont(font);
    p.setPen(ink.toQColor());
    designkit::paintSymbol(p, "clock", QRectF(x, mid - icon / 2, icon, icon), ink);
    x += icon + 4;
    p.drawText(QRectF(x, capsule.top(), metrics.horizontalAdvance(duration) + 1, capsule.height()),
               Qt::AlignVCenter, duration);
    x += metrics.horizontalAdvance(duration) + 10;
    designkit::paintSymbol(p, "rectangle", QRectF(x, mid - icon / 2, icon, icon), ink);
    x += icon + 4;
    p.drawText(QRectF(x, capsule.top(), metrics.horizontalAdvance(resolution) + 1, capsule.height()),
               Qt::AlignVCenter, resolution);
}

// --- The view ---

ExportSettingsView::FileActions& ExportSettingsView::fileActions() {
    static FileActions actions{
        [](const fs::path& path, OpenFailed failed) { revealInFileManager(path, std::move(failed)); },
        [](const fs::path& path, OpenFailed failed) { openWithDefaultApplication(path, std::move(failed)); }};
    return actions;
}

void ExportSettingsView::revealFile(const fs::path& path) {
    fileActions().reveal(path, [view = QPointer<ExportSettingsView>(this), path](const QString& sentence) {
        if (view) showOpenFailure(view, sentence, path);
    });
}

void ExportSettingsView::openFile(const fs::path& path) {
    fileActions().open(path, [view = QPointer<ExportSettingsView>(this), path](const QString& sentence) {
        if (view) showOpenFailure(view, sentence, path);
    });
}

ExportSettingsView::ExportSettingsView(std::shared_ptr<ExportSettingsModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    // Narrow enough for the export window at its own size with the recordings shown beside it
    // (950 − 260 points): nothing of the bars is cut off there. The least height follows what
    // the rows need (minimumSizeHint), so the window is never made so low that rows are squeezed.
    setMinimumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Preview with its transport row.
    player_ = new PreviewPlayer(this);
    auto* previewBox = new QWidget(this);
    auto* previewColumn = new QVBoxLayout(previewBox);
    previewColumn->setContentsMargins(16, 16, 16, 8);
    previewColumn->setSpacing(6);
    preview_ = new ExportPreviewArea(model_, previewBox);
    previewColumn->addWidget(preview_);
    transport_ = new PreviewTransport(player_, previewBox);
    previewColumn->addWidget(transport_);
    // The preview takes the height the rest leaves, so there is no empty gap above the bars.
    column->addWidget(previewBox, 1);
    connect(player_, &PreviewPlayer::frameReady, preview_, &ExportPreviewArea::setFrame);
    connect(player_, &PreviewPlayer::stateChanged, this, &ExportSettingsView::syncPreviewFailure);

    column->addWidget(dividerLine(this));

    // Chip bar with the audio badges at its end; the chips go on in a second line where the
    // window is narrower than all of them (the recordings shown beside them, a large scale).
    auto* chipBar = chipBar_ = new QWidget(this);
    chipRow_ = new ChipFlowLayout(8, chipBar);
    chipRow_->setContentsMargins(16, 12, 16, 12);
    auto* badges = new QWidget(chipBar);
    audioBadges_ = row(6, badges);
    chipRow_->setTrailing(badges);
    QSizePolicy chipBarPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    chipBarPolicy.setHeightForWidth(true);
    chipBar->setSizePolicy(chipBarPolicy);
    column->addWidget(chipBar);

    // The open panel, in an area of fixed height below the chip bar.
    panelArea_ = new QWidget(this);
    panelArea_->setFixedHeight(panelAreaHeight);
    auto* areaColumn = new QVBoxLayout(panelArea_);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(0);
    areaColumn->addWidget(dividerLine(panelArea_));
    auto* scroll = new QScrollArea(panelArea_);
    // Tab goes to the panel's controls, never to the area itself (which would hold the keyboard
    // without showing it).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelHolder_ = new QWidget(scroll);
    panelLayout_ = new QVBoxLayout(panelHolder_);
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    panelLayout_->setSpacing(0);
    panelLayout_->setAlignment(Qt::AlignTop);
    scroll->setWidget(panelHolder_);
    scroll->viewport()->setAutoFillBackground(false);  // the window's backdrop shows through
    panelHolder_->setAutoFillBackground(false);
    areaColumn->addWidget(scroll, 1);
    panelArea_->hide();
    column->addWidget(panelArea_);

    column->addWidget(dividerLine(this));
    column->addWidget(buildGIFBar());
    column->addWidget(dividerLine(this));
    column->addWidget(buildQuickSection());
    column->addWidget(dividerLine(this));
    column->addWidget(buildBottomBar());

    connect(model_.get(), &ExportSettingsModel::changed, this, &ExportSettingsView::sync);
    sync();
}

ExportSettingsView::~ExportSettingsView() = default;

QSize ExportSettingsView::minimumSizeHint() const { return {560, QWidget::minimumSizeHint().height()}; }

void ExportSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->loadRecordingInfo();
}

void ExportSettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) scheduleFitToContent();
}

void ExportSettingsView::syncPreviewFailure() {
    const std::optional<std::string>& movie = model_->state().screenMovieFailure;
    const std::string& why = movie ? *movie : player_->failure();
    preview_->setFailure(why.empty() ? QString() : qs(unplayableRecordingText(why)));
}

std::vector<ExportFilterChip*> ExportSettingsView::chips() const { return chips_; }

BarRow ExportSettingsView::gifRow() const { return static_cast<BarRow>(gifRows_->currentIndex()); }
BarRow ExportSettingsView::quickRow() const { return static_cast<BarRow>(quickRows_->currentIndex()); }
BarRow ExportSettingsView::timelineRow() const { return static_cast<BarRow>(timelineRows_->currentIndex()); }

void ExportSettingsView::sync() {
    const auto& state = model_->state();
    if (auto movie = model_->previewMovie(); movie && movie != playerMovie_) {
        playerMovie_ = movie;
        player_->open(*movie);
    }
    player_->expectMovie(model_->previewLoading());
    // The preview repaints only when what it shows changed (progress reports change nothing there).
    const auto previewKey =
        std::make_tuple(state.hasWebcam, state.settings.webcamPosition, state.settings.webcamScale,
                        state.settings.webcamRoundCorners, state.duration, state.resolution.width,
                        state.resolution.height, model_->webcamThumbnail().cacheKey());
    if (previewKey != previewKey_) {
        previewKey_ = previewKey;
        preview_->sync();
    }
    syncPreviewFailure();
    syncChips();
    if (panelTab_ != state.activeTab) rebuildPanel();
    for (auto& s : panelSyncs_) s(state);
    for (auto& s : syncs_) s(state);
    // A row that appeared or grew (the quick export's options, its warnings, a failure's
    // sentence) gets its height from the window rather than from the rows around it.
    scheduleFitToContent();
}

void ExportSettingsView::syncChips() {
    const auto& state = model_->state();
    const std::vector<FilterChipSpec> specs = filterChips(state);
    bool same = specs.size() == chips_.size();
    for (std::size_t i = 0; same && i < specs.size(); ++i) same = chips_[i]->spec().tab == specs[i].tab;
    if (!same) {
        for (auto* chip : chips_) chip->deleteLater();
        chips_.clear();
        for (const auto& spec : specs) {
            auto* chip = new ExportFilterChip(spec, [this, tab = spec.tab] {
                model_->update([&](ExportSettingsState& s) { s.activeTab = toggledTab(s.activeTab, tab); });
            });
            chipRow_->addChip(chip);
            chips_.push_back(chip);
        }
    } else {
        for (std::size_t i = 0; i < specs.size(); ++i) chips_[i]->setSpec(specs[i]);
    }

    // Audio badges.
    const std::pair<bool, bool> audio{state.hasSystemAudio, state.hasMicrophoneAudio};
    if (audio == audioBadgesShown_) return;
    audioBadgesShown_ = audio;
    while (QLayoutItem* item = audioBadges_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto badge = [&](const char* icon, const QString& label) {
        auto* b = new InfoBadge(icon, label);
        audioBadges_->addWidget(b);
    };
    if (state.hasSystemAudio) badge("speaker.wave.2", QStringLiteral("System"));
    if (state.hasMicrophoneAudio) badge("mic", QStringLiteral("Mic"));
}

void ExportSettingsView::rebuildPanel() {
    panelSyncs_.clear();
    const bool wasOpen = panel_ != nullptr;
    if (panel_) {
        QWidget* old = panel_;
        panel_ = nullptr;
        // A panel replaced or closed while it still fades in stops fading in: its animation
        // would go on setting the opacity effect that the leave replaces (and so deletes), and
        // moving the area's margins under the next panel.
        for (auto* appearing : old->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly))
            appearing->stop();
        if (model_->state().activeTab) {
            old->hide();
            old->deleteLater();
        } else {
            // The last panel closes: it moves up to the top edge and fades (0.15 s), then the
            // area goes and the window gives back what the area took.
            auto* fade = new QGraphicsOpacityEffect(old);
            old->setGraphicsEffect(fade);
            auto* leave = new QVariantAnimation(old);
            leave->setDuration(150);
            leave->setEasingCurve(QEasingCurve::InOutQuad);
            leave->setStartValue(0.0);
            leave->setEndValue(1.0);
            const int height = old->height();
            connect(leave, &QVariantAnimation::valueChanged, old, [this, fade, height](const QVariant& v) {
                const double t = v.toDouble();
                fade->setOpacity(1 - t);
                if (!panel_)
                    panelLayout_->setContentsMargins(0, -static_cast<int>(std::lround(height * t)), 0, 0);
            });
            connect(leave, &QVariantAnimation::finished, this, [this, old] {
                old->hide();
                old->deleteLater();
                panelLayout_->setContentsMargins(0, 0, 0, 0);
                if (!panel_) showPanelArea(false);
            });
            leave->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    panelTab_ = model_->state().activeTab;
    if (!panelTab_) return;
    panelLayout_->setContentsMargins(0, 0, 0, 0);
    showPanelArea(true);
    panel_ = new QWidget(panelHolder_);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    QWidget* content = buildPanel(*panelTab_);
    content->setParent(panel_);
    column->addWidget(content);
    panelLayout_->addWidget(panel_);
    panel_->show();
    // The panel fades in (0.15 s, ease in and out); the first one also moves in from the top
    // edge. The effect goes when the panel is opaque.
    auto* fade = new QGraphicsOpacityEffect(panel_);
    fade->setOpacity(0);
    panel_->setGraphicsEffect(fade);
    auto* appear = new QVariantAnimation(panel_);
    appear->setDuration(150);
    appear->setEasingCurve(QEasingCurve::InOutQuad);
    appear->setStartValue(0.0);
    appear->setEndValue(1.0);
    const int distance = wasOpen ? 0 : panel_->sizeHint().height();
    connect(appear, &QVariantAnimation::valueChanged, panel_, [this, fade, distance](const QVariant& v) {
        const double t = v.toDouble();
        fade->setOpacity(t);
        if (distance > 0)
            panelLayout_->setContentsMargins(0, -static_cast<int>(std::lround(distance * (1 - t))), 0, 0);
    });
    connect(appear, &QVariantAnimation::finished, panel_, [this, panel = panel_] {
        panel->setGraphicsEffect(nullptr);
        panelLayout_->setContentsMargins(0, 0, 0, 0);
    });
    appear->start(QAbstractAnimation::DeleteWhenStopped);
    if (*panelTab_ == ExportSettingsTab::captions) model_->refreshSpeechAuthorization();
}

namespace {

// Grows a window by `growth` (at most what its screen can hold) and keeps it on the screen and
// clear of the recorder bar: downwards as far as there is room below it, then upwards. Returns
// {growth, lift}.
std::pair<int, int> growWindow(QWidget* frame, int growth) {
    const QRect available = availableRoom(frame);
    if (available.isEmpty() || growth <= 0) return {0, 0};
    const QRect outer = frame->frameGeometry();
    growth = std::clamp(available.height() - outer.height(), 0, growth);
    if (growth == 0) return {0, 0};
    const int below = std::max(0, available.bottom() - outer.bottom());
    const int lift = std::clamp(growth - below, 0, std::max(0, outer.top() - available.top()));
    if (lift > 0) frame->move(frame->x(), frame->y() - lift);
    frame->resize(frame->width(), frame->height() + growth);
    return {growth, lift};
}

// Lets every layout take the latest changes in (each level posts the next one's request), so
// the window's least size follows the rows shown now.
void settleLayouts() {
    for (int level = 0; level < 6; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

bool isResizable(const QWidget* frame) {
    return frame->isVisible() && !(frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

}  // namespace

void ExportSettingsView::showPanelArea(bool shown) {
    if (shown == !panelArea_->isHidden()) return;
    QWidget* frame = window();
    const bool resizable = isResizable(frame);
    if (shown) {
        // The window grows by the whole area (down where there is room, up for the rest), so
        // the preview keeps its size; only a screen too low for that makes the preview give.
        const auto [growth, lift] = resizable ? growWindow(frame, panelAreaHeight) : std::pair{0, 0};
        windowGrowth_ = growth;
        windowLift_ = lift;
        panelArea_->show();
    } else {
        panelArea_->hide();
        if (resizable && windowGrowth_ > 0) {
            settleLayouts();  // the window may not be lower than the rows with the area once needed
            frame->resize(frame->width(), frame->height() - windowGrowth_);
            if (windowLift_ > 0) frame->move(frame->x(), frame->y() + windowLift_);
        }
        windowGrowth_ = 0;
        windowLift_ = 0;
    }
}

void ExportSettingsView::scheduleFitToContent() {
    if (fitScheduled_) return;
    fitScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        fitScheduled_ = false;
        fitToContent();
    });
}

void ExportSettingsView::fitToContent() {
    QWidget* frame = window();
    if (!isVisible() || !isResizable(frame)) return;
    // What the rows need once the layouts have taken the latest changes in (at this width, where
    // rows wrap), against the height the window shows of the view: its own, or that of the view
    // of the scroll area it sits in, which never squeezes it.
    settleLayouts();
    int needed = minimumSizeHint().height();
    if (hasHeightForWidth()) needed = std::max(needed, heightForWidth(width()));
    int shown = height();
    for (QWidget* p = parentWidget(); p && p != frame; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            shown = area->viewport()->height();
            break;
        }
    const int missing = needed - shown;
    if (missing > 0) growWindow(frame, missing);
}

// --- GIF bar ---

QWidget* ExportSettingsView::buildGIFBar() {
    auto* bar = new QWidget(this);
    auto* layout = row(10, bar);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->addWidget(new SymbolImage("photo.stack", Color::secondary, 13, bar));
    gifRows_ = new QStackedWidget(bar);
    layout->addWidget(gifRows_);
    layout->addStretch(1);

    // Idle.
    auto* idle = new QWidget;
    auto* idleRow = row(10, idle);
    auto* start = styledButton("Export as GIF", VistrelButtonStyle::Variant::ghost, idle,
                               "square.and.arrow.up.on.square");
    connect(start, &QAbstractButton::clicked, this, [this] { model_->startGIFExport(); });
    idleRow->addWidget(start);
    idleRow->addStretch(1);
    // Running.
    const ProgressRow runningRow = progressRow(100, 10, false);
    QWidget* running = runningRow.widget;
    QProgressBar* progress = runningRow.bar;
    QLabel* percent = runningRow.text;
    // Finished.
    auto* finished = new QWidget;
    auto* finishedRow = row(10, finished);
    finishedRow->addWidget(new SymbolImage("checkmark.circle.fill", kGreen, 13, finished));
    finishedRow->addWidget(noteLabel(QStringLiteral("GIF exported"), finished, Color::secondary));
    auto* reveal = styledButton("Show in Folder", VistrelButtonStyle::Variant::secondary, finished);
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        if (auto url = model_->state().gifExportResultURL) revealFile(*url);
    });
    finishedRow->addWidget(reveal);
    finishedRow->addStretch(1);
    // Failed.
    auto* failed = new QWidget;
    auto* failedRow = row(10, failed);
    failedRow->addWidget(new SymbolImage("exclamationmark.triangle.fill", Color::systemRed, 13, failed));
    auto* message = failureSentence(480, failed);
    failedRow->addWidget(message);
    auto* retry = styledButton("Retry", VistrelButtonStyle::Variant::secondary, failed);
    connect(retry, &QAbstractButton::clicked, this,
            [this] { model_->update([](ExportSettingsState& s) { s.gifErrorMessage.reset(); }); });
    failedRow->addWidget(retry);
    failedRow->addStretch(1);

    for (QWidget* w : {idle, running, finished, failed}) gifRows_->addWidget(w);
    syncs_.push_back([=, this](const ExportSettingsState& s) {
        gifRows_->setCurrentIndex(static_cast<int>(gifBarRow(s)));
        start->setEnabled(canStartGIFExport(s));
        setProgress(progress, s.gifExportProgress);
        percent->setText(qs(gifProgressText(s.gifExportProgress)));
        message->setText(qs(s.gifErrorMessage.value_or("")));
    });
    return bar;
}

// --- Quick export ---

QWidget* ExportSettingsView::buildQuickSection() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(10);

    auto* header = row(10);
    header->addWidget(new SymbolImage("film.stack", Color::secondary, 13, section));
    auto* enable = new OrvaneToggle(
        QStringLiteral("Quick Export — finished video file, no Final Cut Pro needed"), false, section);
    connect(enable, &OrvaneToggle::toggled, this, [this](bool on) {
        model_->update([&](ExportSettingsState& s) { s.quickSettings.isEnabled = on; });
    });
    header->addWidget(enable);
    header->addStretch(1);
    column->addLayout(header);

    auto* body = new QWidget(section);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(10);
    column->addWidget(body);

    // Options: two rows of three check boxes, the container at the end of the second.
    const auto specs = quickExportOptions(model_->state());
    QHBoxLayout* optionRows[2] = {row(18), row(18)};
    std::vector<QuickOptionBox*> boxes;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        auto* box = new QuickOptionBox(qs(specs[i].title), body);
        const auto field = specs[i].field;
        connect(box, &QuickOptionBox::toggled, this, [this, field](bool on) {
            model_->update([&](ExportSettingsState& s) { s.quickSettings.*field = on; });
        });
        optionRows[i / 3]->addWidget(box);
        boxes.push_back(box);
    }
    optionRows[0]->addStretch(1);
    optionRows[1]->addStretch(1);
    auto* container = segmentedPicker(
        {{QStringLiteral("mp4"), QStringLiteral("MP4")}, {QStringLiteral("mov"), QStringLiteral("MOV")}},
        QStringLiteral("mp4"), 110, body);
    container->setAccessibleName(QStringLiteral("Container"));
    connect(container, &OrvaneSegmentedControl::selectionChanged, this, [this](const QVariant& value) {
        model_->update([&](ExportSettingsState& s) {
            s.quickSettings.container = value.toString() == QStringLiteral("mov")
                                            ? QuickExportSettings::Container::mov
                                            : QuickExportSettings::Container::mp4;
        });
    });
    optionRows[1]->addWidget(container);
    auto* options = new QVBoxLayout;
    options->setSpacing(8);
    options->addLayout(optionRows[0]);
    options->addLayout(optionRows[1]);
    bodyColumn->addLayout(options);

    // Action bar.
    quickRows_ = new QStackedWidget(body);
    auto* idle = new QWidget;
    auto* idleRow = row(10, idle);
    auto* start = styledButton("Export video file", VistrelButtonStyle::Variant::secondary, idle,
                               "square.and.arrow.down");
    connect(start, &QAbstractButton::clicked, this, [this] { model_->startQuickExport(); });
    idleRow->addWidget(start);
    idleRow->addWidget(
        noteLabel(QStringLiteral("Renders the whole recording — takes roughly as long as the recording "
                                 "itself."),
                  idle, Color::orvaneTextTertiary));
    idleRow->addStretch(1);
    const ProgressRow runningRow = progressRow(120, 10, false);
    QWidget* running = runningRow.widget;
    QProgressBar* progress = runningRow.bar;
    QLabel* status = runningRow.text;
    auto* finished = new QWidget;
    auto* finishedRow = row(10, finished);
    finishedRow->addWidget(new SymbolImage("checkmark.circle.fill", kGreen, 13, finished));
    auto* movieName = new ElidedLabel(finished);
    movieName->setFont(designkit::orvaneFont(10, OrvaneFontWeight::regular));
    designkit::setForeground(movieName, Color::secondary);
    finishedRow->addWidget(movieName, 1);
    auto* reveal = styledButton("Show in Folder", VistrelButtonStyle::Variant::secondary, finished);
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        if (auto url = model_->state().quickExportResultURL) revealFile(*url);
    });
    auto* play = styledButton("Play", VistrelButtonStyle::Variant::primary, finished);
    connect(play, &QAbstractButton::clicked, this, [this] {
        if (auto url = model_->state().quickExportResultURL) openFile(*url);
    });
    auto* again = styledButton("Export again", VistrelButtonStyle::Variant::ghost, finished);
    connect(again, &QAbstractButton::clicked, this, [this] {
        model_->update([](ExportSettingsState& s) {
            s.quickExportResultURL.reset();
            s.quickExportWarnings.clear();
        });
    });
    finishedRow->addWidget(reveal);
    finishedRow->addWidget(play);
    finishedRow->addWidget(again);
    auto* failed = new QWidget;
    auto* failedRow = row(10, failed);
    failedRow->addWidget(new SymbolImage("exclamationmark.triangle.fill", Color::systemRed, 13, failed));
    auto* message = failureSentence(480, failed);
    failedRow->addWidget(message, 1);
    auto* retry = styledButton("Retry", VistrelButtonStyle::Variant::secondary, failed);
    connect(retry, &QAbstractButton::clicked, this,
            [this] { model_->update([](ExportSettingsState& s) { s.quickErrorMessage.reset(); }); });
    failedRow->addWidget(retry);
    for (QWidget* w : {idle, running, finished, failed}) quickRows_->addWidget(w);
    auto* actionBar = row(10);
    actionBar->addWidget(quickRows_, 1);
    bodyColumn->addLayout(actionBar);

    // Warnings.
    auto* warnings = new QWidget(body);
    auto* warningColumn = new QVBoxLayout(warnings);
    warningColumn->setContentsMargins(0, 0, 0, 0);
    warningColumn->setSpacing(3);
    bodyColumn->addWidget(warnings);
    auto shownWarnings = std::make_shared<std::vector<std::string>>();

    syncs_.push_back([=, this](const ExportSettingsState& s) {
        enable->setOn(s.quickSettings.isEnabled);
        body->setVisible(s.quickSettings.isEnabled);
        const auto specsNow = quickExportOptions(s);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            boxes[i]->setChecked(s.quickSettings.*(specsNow[i].field));
            boxes[i]->setEnabled(specsNow[i].available);
            boxes[i]->setHelp(qs(specsNow[i].help));
        }
        showSelection(container, s.quickSettings.container == QuickExportSettings::Container::mov
                                     ? QStringLiteral("mov")
                                     : QStringLiteral("mp4"));
        quickRows_->setCurrentIndex(static_cast<int>(quickExportRow(s)));
        start->setEnabled(canStartQuickExport(s));
        setProgress(progress, s.quickExportProgress);
        status->setText(qs(s.quickExportStatus));
        movieName->setFullText(s.quickExportResultURL ? qs(s.quickExportResultURL->filename().string())
                                                      : QString());
        message->setText(qs(s.quickErrorMessage.value_or("")));
        if (*shownWarnings != s.quickExportWarnings) {
            *shownWarnings = s.quickExportWarnings;
            while (QLayoutItem* item = warningColumn->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const auto& text : s.quickExportWarnings)
                warningColumn->addWidget(new WarningLine(qs(text), false, warnings));
        }
        warnings->setVisible(!s.quickExportWarnings.empty());
    });
    return section;
}

// --- Timeline export bar ---

QWidget* ExportSettingsView::buildBottomBar() {
    auto* bar = new QWidget(this);
    auto* layout = row(8, bar);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* folder = row(6);
    folder->addWidget(new SymbolImage("folder", Color::secondary, 13, bar));
    auto* name = new ElidedLabel(bar);
    name->setFont(designkit::orvaneFont(10, OrvaneFontWeight::regular));
    designkit::setForeground(name, Color::secondary);
    name->setFullText(qs(model_->recordingURL().filename().string()));
    name->setElideMode(Qt::ElideRight);
    folder->addWidget(name, 1);
    layout->addLayout(folder, 1);

    timelineRows_ = new QStackedWidget(bar);
    layout->addWidget(timelineRows_);

    auto* idle = new QWidget;
    auto* idleRow = row(10, idle);
    idleRow->addStretch(1);
    auto* folderButton = styledButton("Folder", VistrelButtonStyle::Variant::ghost, idle, "folder");
    connect(folderButton, &QAbstractButton::clicked, this, [this] { revealFile(model_->recordingURL()); });
    auto* start =
        styledButton("Export to FCP", VistrelButtonStyle::Variant::primary, idle, "square.and.arrow.up");
    connect(start, &QAbstractButton::clicked, this, [this] { model_->startExport(); });
    idleRow->addWidget(folderButton);
    idleRow->addWidget(start);

    const ProgressRow runningRow = progressRow(120, 12, true);
    QWidget* running = runningRow.widget;
    QProgressBar* progress = runningRow.bar;
    QLabel* status = runningRow.text;

    auto* finished = new QWidget;
    auto* finishedRow = row(10, finished);
    finishedRow->addStretch(1);
    auto* check = new SymbolImage("checkmark.circle.fill", kGreen, 13, finished);
    auto* warning = new WarningLine(QString(), true, finished);
    warning->setMaximumWidth(320);
    finishedRow->addWidget(check);
    finishedRow->addWidget(warning);
    auto* reveal = styledButton("Show in Folder", VistrelButtonStyle::Variant::secondary, finished);
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        if (const auto& result = model_->state().exportResult) revealFile(result->fcpxmlURL);
    });
    auto* open = styledButton("Open in Final Cut Pro", VistrelButtonStyle::Variant::primary, finished);
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (const auto& result = model_->state().exportResult) openFile(result->fcpxmlURL);
    });
    finishedRow->addWidget(reveal);
    finishedRow->addWidget(open);

    auto* failed = new QWidget;
    auto* failedRow = row(10, failed);
    failedRow->addStretch(1);
    failedRow->addWidget(new SymbolImage("exclamationmark.triangle.fill", Color::systemRed, 13, failed));
    auto* message = failureSentence(380, failed);
    message->setMaximumWidth(380);
    failedRow->addWidget(message, 1);
    auto* retry = styledButton("Retry", VistrelButtonStyle::Variant::secondary, failed);
    connect(retry, &QAbstractButton::clicked, this,
            [this] { model_->update([](ExportSettingsState& s) { s.errorMessage.reset(); }); });
    failedRow->addWidget(retry);

    for (QWidget* w : {idle, running, finished, failed}) timelineRows_->addWidget(w);
    syncs_.push_back([=, this](const ExportSettingsState& s) {
        timelineRows_->setCurrentIndex(static_cast<int>(timelineBarRow(s)));
        setProgress(progress, s.exportProgress);
        status->setText(qs(s.exportStatus));
        check->setVisible(!s.captionWarning);
        warning->setVisible(s.captionWarning.has_value());
        warning->setText(qs(s.captionWarning.value_or("")));
        message->setText(qs(s.errorMessage.value_or("")));
    });
    return bar;
}

}  // namespace vistrel::views
