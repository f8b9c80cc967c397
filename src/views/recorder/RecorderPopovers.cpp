#include "views/recorder/RecorderPopovers.h"

#include <utility>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/DesktopOpener.h"
#include "views/components/KeepOffTaskbar.h"
#include "views/components/OrvaneToggle.h"
#include "views/components/VistrelButtonStyle.h"
#include "views/components/WindowPlacement.h"

namespace vistrel::views {

using designkit::Color;
using Panel = RecorderModel::Panel;

namespace {

// The platform's green and orange, as the permission rows show them.
constexpr Color kGranted{0.204, 0.780, 0.349, 1};
constexpr Color kMissing = Color::systemOrange;
const Color kTertiary = Color::white.withOpacity(0.35);

QFont rowFont(double size) { return designkit::orvaneFont(size, designkit::OrvaneFontWeight::regular); }

QLabel* textLabel(const QString& text, const QFont& font, const Color& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    designkit::setForeground(label, color);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A symbol in a fixed box.
class SymbolView : public QWidget {
public:
    SymbolView(const QString& symbol, double pointSize, double boxWidth, const Color& color, QWidget* parent)
        : QWidget(parent), symbol_(symbol), pointSize_(pointSize), color_(color) {
        setFixedSize(static_cast<int>(boxWidth), static_cast<int>(std::max(boxWidth, pointSize * 1.3)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = pointSize_ * 1.05;
        const QPointF c = QRectF(rect()).center();
        designkit::paintSymbol(painter, symbol_.toStdString(),
                               QRectF(c.x() - side / 2, c.y() - side / 2, side, side), color_);
    }

private:
    QString symbol_;
    double pointSize_;
    Color color_;
};

// A switch with a symbol and a label in front of it.
QWidget* labelledSwitch(const QString& symbol, const QString& text, bool isOn,
                        std::function<void(bool)> onToggle, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(symbol, 11, 14, Color::secondary, row));
    auto* toggle = new OrvaneToggle(text, isOn, row);
    toggle->setFont(rowFont(13));
    toggle->setAccessibleName(text);
    QObject::connect(toggle, &OrvaneToggle::toggled, row,
                     [onToggle = std::move(onToggle)](bool on) { onToggle(on); });
    layout->addWidget(toggle, 1);
    return row;
}

QWidget* emptyListRow(const QString& symbol, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(symbol, 13, 16, Color::secondary, row));
    layout->addWidget(textLabel(text, rowFont(13), Color::secondary, row), 1);
    return row;
}

}  // namespace

// MARK: - Building blocks

PopoverSection::PopoverSection(const QString& title, QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(12, 10, 12, 10);
    layout_->setSpacing(6);
    title_ = textLabel(title, designkit::systemFont(9, QFont::DemiBold), kTertiary, this);
    layout_->addWidget(title_);
}

void PopoverSection::addItem(QWidget* item) {
    item->setParent(this);
    layout_->addWidget(item);
}

QString PopoverSection::title() const { return title_->text(); }

PopoverDivider::PopoverDivider(double verticalInset, QWidget* parent)
    : QWidget(parent), verticalInset_(verticalInset) {
    setFixedHeight(static_cast<int>(1 + 2 * verticalInset));
}

void PopoverDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(12, verticalInset_, width() - 24, 1), Color::orvaneDivider.toQColor());
}

PickerRow::PickerRow(const Content& content, std::function<void()> action, QWidget* parent)
    : TapArea(std::move(action), parent), content_(content) {
    const double textHeight = content.subtitle.isEmpty() ? 18 : 18 + 1 + 13;
    setFixedHeight(static_cast<int>(textHeight + 2 * content.verticalInset));
    setAccessibleName(content.name);
    setCursor(Qt::PointingHandCursor);
}

void PickerRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const double centerY = area.center().y();
    double x = 0;
    auto symbolAt = [&](const QString& name, double size, double boxWidth, const Color& color) {
        const double side = size * 1.05;
        designkit::paintSymbol(painter, name.toStdString(),
                               QRectF(x + (boxWidth - side) / 2, centerY - side / 2, side, side), color);
        x += boxWidth + 10;
    };
    if (!content_.leadingSymbol.isEmpty()) symbolAt(content_.leadingSymbol, 14, 16, content_.leadingColor);
    symbolAt(content_.symbol, content_.symbolSize, content_.symbolWidth, Color::secondary);

    const double trailing = content_.checkmark ? 20 : 0;
    const double textWidth = std::max(0.0, area.width() - x - trailing);
    const QFont nameFont = rowFont(13);
    const QFont subtitleFont = rowFont(10);
    const QFontMetricsF nameMetrics(nameFont);
    const double nameHeight = nameMetrics.height();
    const double subtitleHeight = content_.subtitle.isEmpty() ? 0 : QFontMetricsF(subtitleFont).height() + 1;
    double y = centerY - (nameHeight + subtitleHeight) / 2;
    painter.setFont(nameFont);
    painter.setPen(Color::white.toQColor());
    painter.drawText(QRectF(x, y, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(content_.name, Qt::ElideRight, textWidth));
    if (!content_.subtitle.isEmpty()) {
        y += nameHeight + 1;
        painter.setFont(subtitleFont);
        painter.setPen(Color::secondary.toQColor());
        painter.drawText(
            QRectF(x, y, textWidth, subtitleHeight - 1), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(subtitleFont).elidedText(content_.subtitle, Qt::ElideRight, textWidth));
    }
    if (content_.checkmark) {
        const double side = 11 * 1.05;
        designkit::paintSymbol(painter, "checkmark",
                               QRectF(area.right() - side - 2, centerY - side / 2, side, side),
                               Color::orvaneAccent);
    }
}

PermissionRow::PermissionRow(const QString& icon, const QString& title, bool isGranted, QWidget* parent)
    : QWidget(parent), isGranted_(isGranted) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(8);
    layout->addWidget(new SymbolView(icon, 11, 16, Color::secondary, this));
    layout->addWidget(textLabel(title, rowFont(13), Color::white, this));
    layout->addStretch(1);
    const Color status = isGranted ? kGranted : kMissing;
    auto* dot = new QWidget(this);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(status.toQColor().name()));
    layout->addWidget(dot);
    layout->addSpacing(-5);
    layout->addWidget(textLabel(statusText(), rowFont(10), status, this));
    setAccessibleName(title + QStringLiteral(": ") + statusText());
}

QString PermissionRow::statusText() const {
    return isGranted_ ? QStringLiteral("OK") : QStringLiteral("Missing");
}

PopoverLink::PopoverLink(const QString& symbol, const QString& text, double textSize,
                         std::function<void()> action, QWidget* parent)
    : TapArea(std::move(action), parent),
      symbol_(symbol),
      text_(text),
      textSize_(textSize),
      color_(Color::orvaneAccent) {
    const QFontMetricsF metrics(rowFont(textSize));
    setFixedSize(static_cast<int>(std::ceil(10 + 4 + metrics.horizontalAdvance(text))) + 2,
                 static_cast<int>(std::ceil(metrics.height())) + 2);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
}

void PopoverLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double centerY = height() / 2.0;
    designkit::paintSymbol(painter, symbol_.toStdString(), QRectF(0, centerY - 4.5, 9, 9), color_);
    painter.setFont(rowFont(textSize_));
    painter.setPen(color_.toQColor());
    painter.drawText(QRectF(13, 0, width() - 13, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// MARK: - Panel

std::function<QString(QWidget*, const QString&)> RecorderPopover::chooseFolder =
    RecorderPopover::chooseFolderInDialog;

QString RecorderPopover::chooseFolderInDialog(QWidget* parent, const QString& startFolder) {
    QFileDialog dialog(parent, QStringLiteral("Select a folder for recordings"), startFolder);
    // The bar floats above every window: the chooser, a window of the bar's, floats with it and
    // stays above it, so the bar never covers the chooser's path bar.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

RecorderPopover::RecorderPopover(RecorderModel& model, Panel panel, QWidget* parent)
    : OrvaneShapedWindow(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      model_(model),
      panel_(panel) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Where a click outside goes is the panel's own choice (mousePressEvent), on every platform.
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, static_cast<int>(arrowHeight), 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    scroll_ = new WindowContentScrollArea(nullptr, this);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_);
    rebuildNow();
    connect(&model_, &RecorderModel::changed, this, &RecorderPopover::scheduleRebuild);
}

void RecorderPopover::popUp(QWidget* anchor) {
    anchor_ = anchor;
    // The arrow's tip touches the middle of the control's bottom edge; the panel stays on screen,
    // no lower than the available area (what does not fit there scrolls).
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen* screen = screenWhereItStands(anchor->window());
    const QRect area = availableArea(screen);
    QPoint at(0, anchorRect.bottom() + 1);
    if (screen) scroll_->setRoom({area.width(), area.bottom() + 1 - at.y() - static_cast<int>(arrowHeight)});
    adjustSize();
    at.setX(anchorRect.center().x() - width() / 2);
    if (screen) at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    arrowX_ = std::clamp(anchorRect.center().x() - at.x() + 0.5, 16.0, width() - 16.0);
    move(at);
    updateShape();
    keepOffTaskbar(this);
    show();
}

QPainterPath RecorderPopover::shape() const {
    const QRectF panel = QRectF(rect()).adjusted(0, arrowHeight, 0, 0);
    QPainterPath path = designkit::continuousRoundedRect(panel, 10);
    QPainterPath arrow;
    arrow.moveTo(arrowX_ - arrowHeight - 1, arrowHeight + 0.5);
    arrow.lineTo(arrowX_, 0);
    arrow.lineTo(arrowX_ + arrowHeight + 1, arrowHeight + 0.5);
    arrow.closeSubpath();
    return path.united(arrow);
}

void RecorderPopover::updateShape() {
    // Shaped to the panel and its arrow, as the bar is (RecorderView::updateFaceMask).
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
}

void RecorderPopover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateShape();
}

void RecorderPopover::scheduleRebuild() {
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildScheduled_ = false;
        if (model_.isShown(panel_)) rebuildNow();
    });
}

void RecorderPopover::rebuildNow() {
    if (QWidget* before = scroll_->replaceContent(content_ = buildContent())) {
        before->hide();
        before->deleteLater();
    }
    adjustSize();
}

void RecorderPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const QPainterPath outline = shape();
    designkit::paintMaterial(painter, area, *this, designkit::Material::hudWindow,
                             designkit::BlendingMode::behindWindow, &outline);
    designkit::fillPath(painter, outline, Color::black.withOpacity(0.35));
    painter.setPen(QPen(Color::white.withOpacity(0.08).toQColor(), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void RecorderPopover::mousePressEvent(QMouseEvent* event) {
    pressedControl_ = nullptr;
    if (event->button() == Qt::LeftButton && !rect().contains(event->position().toPoint())) {
        pressedControl_ = controlOutsideAt(event->globalPosition().toPoint());
        pressedAt_ = event->globalPosition();
    }
    if (pressedControl_) return event->accept();
    QWidget::mousePressEvent(event);  // a popup closes on a press outside it
}

void RecorderPopover::mouseReleaseEvent(QMouseEvent* event) {
    const QPointer<QWidget> control = std::exchange(pressedControl_, nullptr);
    if (!control || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    close();
    // The click goes to the bar's window as the pointer's own would: the bar takes the keyboard
    // and the control the press, and the release that the press makes it wait for.
    QWidget* bar = control->window();
    QWindow* window = bar->windowHandle();
    if (!window) return;
    const auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
        const QPointF local = bar->mapFromGlobal(at);
        QMouseEvent mouse(type, local, local, at, Qt::LeftButton, buttons, event->modifiers(),
                          event->pointingDevice());
        mouse.setTimestamp(event->timestamp());
        QCoreApplication::sendEvent(window, &mouse);
    };
    send(QEvent::MouseButtonPress, pressedAt_, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, event->globalPosition(), Qt::NoButton);
}

QWidget* RecorderPopover::controlOutsideAt(const QPoint& at) const {
    QWidget* bar = parentWidget() ? parentWidget()->window() : nullptr;
    QWidget* under = QApplication::widgetAt(at);
    if (!bar || !under || under->window() != bar || under == bar) return nullptr;
    if (anchor_ && (under == anchor_ || anchor_->isAncestorOf(under))) return nullptr;
    return under;
}

void RecorderPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Made anew for a compositing manager that came or went: shown again at once.
    if (!isBeingRemade()) model_.setShown(panel_, false);
}

QWidget* RecorderPopover::buildContent() {
    switch (panel_) {
        case Panel::settings:
            return buildSettings();
        case Panel::displayPicker:
            return buildDisplayPicker();
        case Panel::microphonePicker:
            return buildMicrophonePicker();
        case Panel::webcamPicker:
            return buildWebcamPicker();
        case Panel::audioPicker:
            return buildAudioInputPicker();
    }
    return new QWidget(this);
}

namespace {

QWidget* column(QWidget* parent, QVBoxLayout*& layout) {
    auto* content = new QWidget(parent);
    content->setFixedWidth(RecorderPopover::panelWidth);
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return content;
}

}  // namespace

QWidget* RecorderPopover::buildSettings() {
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(this, layout);
    RecorderModel& model = model_;

    auto* save = new PopoverSection(QStringLiteral("SAVE LOCATION"), content);
    auto* folderRow = new QWidget(save);
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(8);
    folderLayout->addWidget(
        new SymbolView(QStringLiteral("folder.fill"), 11, 14, Color::secondary, folderRow));
    const QString folderName = QString::fromStdString(model.saveLocation().filename().string());
    auto* name = textLabel(QString(), rowFont(13), Color::white, folderRow);
    name->setText(QFontMetricsF(name->font()).elidedText(folderName, Qt::ElideMiddle, 150));
    name->setAccessibleName(folderName);
    name->setToolTip(QString::fromStdString(model.saveLocation().string()));
    folderLayout->addWidget(name, 1);
    auto* change = new designkit::OrvaneStyledButton(
        QStringLiteral("Change..."),
        VistrelButtonStyle::make(VistrelButtonStyle::Variant::secondary, VistrelButtonStyle::Size::small),
        folderRow);
    change->setFont(rowFont(10));
    connect(change, &QAbstractButton::clicked, this, [this, &model] {
        // The chooser belongs to the bar, not to this popover, which closes when it opens. It
        // opens in the recordings folder, or in the nearest folder above it that exists (before
        // the first recording the folder is not made yet).
        QWidget* bar = parentWidget() ? parentWidget()->window() : this;
        const std::filesystem::path start = nearestExistingFolder(model.saveLocation());
        const QString folder = chooseFolder(bar, QString::fromStdString(start.string()));
        if (!folder.isEmpty()) model.setSaveLocation(folder.toStdString());
    });
    folderLayout->addWidget(change);
    save->addItem(folderRow);
    save->addItem(new PopoverLink(
        QStringLiteral("arrow.right.circle"), QStringLiteral("Open Folder"), 10,
        [this, &model] {
            // The alert stands over the bar: the popover closes as soon as anything else is clicked.
            QPointer<QWidget> bar = parentWidget() ? parentWidget()->window() : nullptr;
            model.openSaveLocationInFileManager(
                [bar, folder = model.saveLocation()](const QString& sentence) {
                    showOpenFailure(bar, sentence, folder);
                });
        },
        save));
    layout->addWidget(save);
    layout->addWidget(new PopoverDivider(0, content));

    auto* appearance = new PopoverSection(QStringLiteral("APPEARANCE"), content);
    appearance->addItem(labelledSwitch(
        QStringLiteral("rectangle.compress.vertical"), QStringLiteral("Compact Mode"), model.compactMode(),
        [&model](bool on) { model.setCompactMode(on); }, appearance));
    layout->addWidget(appearance);
    layout->addWidget(new PopoverDivider(0, content));

    auto* permissions = new PopoverSection(QStringLiteral("PERMISSIONS"), content);
    const bool screen = model.engine().hasPermission();
    // PulseAudio and V4L2 ask no permission: microphone and camera access are granted.
    const bool microphone = true;
    const bool camera = true;
    permissions->addItem(new PermissionRow(QStringLiteral("rectangle.dashed.badge.record"),
                                           QStringLiteral("Screen"), screen, permissions));
    permissions->addItem(
        new PermissionRow(QStringLiteral("mic.fill"), QStringLiteral("Microphone"), microphone, permissions));
    permissions->addItem(
        new PermissionRow(QStringLiteral("video.fill"), QStringLiteral("Camera"), camera, permissions));
    if (!screen || !microphone || !camera)
        permissions->addItem(new PopoverLink(
            QStringLiteral("gear"), QStringLiteral("Open System Settings"), 10,
            [&model] { model.openPrivacySettings(RecorderModel::privacySettingsLink); }, permissions));
    layout->addWidget(permissions);
    layout->addWidget(new PopoverDivider(0, content));

    auto* feedback = new PopoverSection(QStringLiteral("FEEDBACK"), content);
    PickerRow::Content send;
    send.symbol = QStringLiteral("envelope.badge");
    send.symbolSize = 11;
    send.name = QStringLiteral("Send Feedback…");
    send.verticalInset = 1;
    feedback->addItem(new PickerRow(
        send, [&model] { model.sendFeedback(); }, feedback));
    layout->addWidget(feedback);
    return content;
}

QWidget* RecorderPopover::buildDisplayPicker() {
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(this, layout);
    RecorderModel& model = model_;
    auto* section = new PopoverSection(QStringLiteral("SELECT DISPLAY"), content);
    const auto screens = currentScreens();
    for (const CaptureDisplay& display : model.engine().availableDisplays()) {
        const DisplayInfo info = getDisplayInfo(display, screens);
        PickerRow::Content row;
        row.symbol = isBuiltInDisplay(display) ? QStringLiteral("laptopcomputer") : QStringLiteral("display");
        row.symbolSize = 14;
        row.symbolWidth = 18;
        row.name = info.name;
        row.subtitle = displayDetailLine(info);
        row.checkmark = model.selectedDisplay() && model.selectedDisplay()->displayID == display.displayID;
        row.verticalInset = 6;
        section->addItem(new PickerRow(
            row, [&model, display] { model.chooseDisplay(display); }, section));
    }
    layout->addWidget(section);
    return content;
}

QWidget* RecorderPopover::buildMicrophonePicker() {
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(this, layout);
    RecorderModel& model = model_;
    auto* enable = new PopoverSection(QStringLiteral("MICROPHONE"), content);
    enable->addItem(labelledSwitch(
        QStringLiteral("mic.fill"), QStringLiteral("Enable Microphone"), model.captureMicrophone(),
        [&model](bool on) { model.setCaptureMicrophone(on); }, enable));
    layout->addWidget(enable);
    if (!model.captureMicrophone()) return content;

    layout->addWidget(new PopoverDivider(0, content));
    auto* select = new PopoverSection(QStringLiteral("SELECT INPUT"), content);
    const auto& microphones = model.engine().availableMicrophones();
    if (microphones.empty()) {
        select->addItem(
            emptyListRow(QStringLiteral("mic.slash"), QStringLiteral("No microphones found"), select));
    } else {
        PickerRow::Content systemDefault;
        systemDefault.symbol = QStringLiteral("mic.fill");
        systemDefault.name = QStringLiteral("System Default");
        systemDefault.checkmark = !model.selectedMicrophone();
        select->addItem(new PickerRow(
            systemDefault, [&model] { model.chooseMicrophone(std::nullopt); }, select));
        select->addItem(new PopoverDivider(4, select));
        for (const CaptureDevice& device : microphones) {
            PickerRow::Content row;
            const QString name = QString::fromStdString(device.localizedName);
            row.symbol = microphoneIcon(name);
            row.name = name;
            row.subtitle = QString::fromStdString(device.manufacturer);
            row.checkmark =
                model.selectedMicrophone() && model.selectedMicrophone()->uniqueID == device.uniqueID;
            select->addItem(new PickerRow(
                row, [&model, device] { model.chooseMicrophone(device); }, select));
        }
    }
    layout->addWidget(select);
    return content;
}

QWidget* RecorderPopover::buildWebcamPicker() {
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(this, layout);
    RecorderModel& model = model_;
    auto* enable = new PopoverSection(QStringLiteral("WEBCAM"), content);
    enable->addItem(labelledSwitch(
        QStringLiteral("video.fill"), QStringLiteral("Enable Webcam"), model.showWebcam(),
        [&model](bool on) { model.setShowWebcam(on); }, enable));
    layout->addWidget(enable);
    if (!model.showWebcam()) return content;

    layout->addWidget(new PopoverDivider(0, content));
    auto* select = new PopoverSection(QStringLiteral("SELECT CAMERA"), content);
    const auto& webcams = model.engine().availableWebcams();
    if (webcams.empty()) {
        select->addItem(emptyListRow(QStringLiteral("video.slash"), RecorderModel::noWebcamsText, select));
        layout->addWidget(select);
        return content;
    }
    // With no camera chosen, the default camera (the first one) carries the checkmark.
    const std::optional<CaptureDevice> marked =
        model.selectedWebcam() ? model.selectedWebcam() : model.defaultWebcam();
    for (const CaptureDevice& device : webcams) {
        PickerRow::Content row;
        const QString name = QString::fromStdString(device.localizedName);
        row.symbol = webcamIcon(name);
        row.name = name;
        row.subtitle = QString::fromStdString(device.manufacturer);
        row.checkmark = marked && marked->uniqueID == device.uniqueID;
        select->addItem(new PickerRow(
            row, [&model, device] { model.chooseWebcam(device); }, select));
    }
    layout->addWidget(select);
    layout->addWidget(new PopoverDivider(0, content));

    // Center Stage is a feature of the platform's cameras that V4L2 does not have: the row says
    // so and its switch stays off.
    auto* features = new PopoverSection(QStringLiteral("CAMERA FEATURES"), content);
    auto* centerStage = new QWidget(features);
    auto* rowLayout = new QHBoxLayout(centerStage);
    rowLayout->setContentsMargins(0, 2, 0, 2);
    rowLayout->setSpacing(10);
    rowLayout->addWidget(
        new SymbolView(QStringLiteral("person.crop.rectangle"), 12, 16, Color::secondary, centerStage));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(textLabel(QStringLiteral("Center Stage"), rowFont(13), Color::white, centerStage));
    texts->addWidget(textLabel(QStringLiteral("Not available with these cameras"), rowFont(10),
                               Color::secondary, centerStage));
    rowLayout->addLayout(texts, 1);
    auto* toggle = new OrvaneToggle(QString(), false, centerStage);
    toggle->setEnabled(false);
    toggle->setAccessibleName(QStringLiteral("Center Stage"));
    rowLayout->addWidget(toggle);
    features->addItem(centerStage);
    features->addItem(new PopoverLink(
        QStringLiteral("gear"), QStringLiteral("More in System Settings"), 10,
        [&model] { model.openPrivacySettings(RecorderModel::cameraPrivacySettingsLink); }, features));
    layout->addWidget(features);
    return content;
}

QWidget* RecorderPopover::buildAudioInputPicker() {
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(this, layout);
    RecorderModel& model = model_;
    auto tick = [](bool on) {
        return on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    };
    auto tickColor = [](bool on) { return on ? Color::orvaneAccent : Color::secondary; };

    auto* system = new PopoverSection(QStringLiteral("SYSTEM AUDIO"), content);
    PickerRow::Content systemRow;
    systemRow.leadingSymbol = tick(model.captureSystemAudio());
    systemRow.leadingColor = tickColor(model.captureSystemAudio());
    systemRow.symbol = QStringLiteral("speaker.wave.2.fill");
    systemRow.name = QStringLiteral("System Audio");
    systemRow.subtitle = QStringLiteral("All app sounds");
    systemRow.verticalInset = 4;
    system->addItem(new PickerRow(
        systemRow, [&model] { model.setCaptureSystemAudio(!model.captureSystemAudio()); }, system));
    layout->addWidget(system);
    layout->addWidget(new PopoverDivider(0, content));

    auto* inputs = new PopoverSection(QStringLiteral("ADDITIONAL INPUTS"), content);
    const auto& devices = model.engine().availableAudioInputs();
    if (devices.empty()) {
        inputs->addItem(
            textLabel(QStringLiteral("No additional inputs"), rowFont(13), Color::secondary, inputs));
        auto* hint = textLabel(QStringLiteral("Install a virtual audio device or load a virtual PulseAudio "
                                              "source to get additional inputs"),
                               rowFont(10), kTertiary, inputs);
        hint->setWordWrap(true);
        inputs->addItem(hint);
    } else {
        for (const CaptureDevice& device : devices) {
            const bool ticked =
                model.selectedAudioInputs().count(QString::fromStdString(device.uniqueID)) > 0;
            PickerRow::Content row;
            row.leadingSymbol = tick(ticked);
            row.leadingColor = tickColor(ticked);
            const QString name = QString::fromStdString(device.localizedName);
            row.symbol = audioInputIcon(name);
            row.name = name;
            row.subtitle = QString::fromStdString(device.manufacturer);
            inputs->addItem(new PickerRow(
                row, [&model, device] { model.toggleAudioInput(device); }, inputs));
        }
    }
    layout->addWidget(inputs);
    layout->addWidget(new PopoverDivider(0, content));

    auto* doneRow = new QWidget(content);
    auto* doneLayout = new QHBoxLayout(doneRow);
    doneLayout->setContentsMargins(12, 10, 12, 10);
    auto* done = new designkit::OrvaneStyledButton(
        QStringLiteral("Done"),
        VistrelButtonStyle::make(VistrelButtonStyle::Variant::primary, VistrelButtonStyle::Size::small),
        doneRow);
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(done, &QAbstractButton::clicked, this, [&model] { model.setShown(Panel::audioPicker, false); });
    doneLayout->addWidget(done);
    layout->addWidget(doneRow);
    return content;
}

}  // namespace vistrel::views
