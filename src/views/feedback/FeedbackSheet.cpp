#include "views/feedback/FeedbackSheet.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "core/support/ByteCount.h"
#include "designkit/Color.h"
#include "designkit/OrvaneAppearancePreset.h"
#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneTypography.h"
#include "views/export/SymbolImage.h"
#include "views/export/ViewParts.h"
#include "views/components/WindowPlacement.h"
#include "views/feedback/WindowScreenshot.h"

namespace vistrel::views {

using designkit::Color;

namespace {

constexpr Color systemBlue = Color::accentColor;
constexpr Color systemGreen{0.196, 0.843, 0.294, 1};

// Text sizes of the sheet's type styles, in points.
namespace TextSize {
constexpr double title2 = 17;
constexpr double headline = 13;
constexpr double callout = 12;
constexpr double caption = 10;
constexpr double caption2 = 10;
}  // namespace TextSize

QLabel* secondaryText(const QString& text, double size, QWidget* parent) {
    auto* label = textLabel(text, designkit::systemFont(size), Color::secondary, parent);
    label->setWordWrap(true);
    return label;
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The attached picture, scaled to fit at most 160 points high, with rounded corners.
class ScreenshotPreview : public QWidget {
public:
    static constexpr int maxHeight = 160;
    static constexpr double cornerRadius = 6;

    explicit ScreenshotPreview(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setImage(QImage image) {
        image_ = std::move(image);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {200, shownSize(400).height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return shownSize(width).height(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (image_.isNull()) return;
        const QSizeF size = shownSize(width());
        const QRectF target((width() - size.width()) / 2, 0, size.width(), size.height());
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setClipPath(designkit::continuousRoundedRect(target, cornerRadius));
        painter.drawImage(target, image_);
    }

private:
    QSize shownSize(int width) const {
        if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0) return {0, 0};
        const QSizeF points = image_.deviceIndependentSize();
        QSizeF fitted = points.scaled(QSizeF(width, maxHeight), Qt::KeepAspectRatio);
        return fitted.toSize();
    }

    QImage image_;
};

FeedbackSheetServices FeedbackSheetServices::live(QWidget* mainWindow) {
    FeedbackSheetServices services;
    services.submit = [](const FeedbackPayload& payload) {
        return FeedbackService::shared().submit(payload);
    };
    services.diagnose = [] { return FeedbackService::sammeleDiagnose(); };
    QPointer<QWidget> main(mainWindow);
    services.captureScreenshot = [main](QObject* context,
                                        std::function<void(std::optional<QByteArray>)> done) {
        captureMainWindowPNG(main.data(), context, std::move(done));
    };
    return services;
}

namespace {

// Like a sheet: centred on the presenter, at the top of its content; below it when the presenter
// is smaller than the sheet (the recorder bar). The application's placement keeps it whole on
// the screen and clear of the bar.
QPoint sheetPosition(const QRect& presenter, const QSize& sheet) {
    return {presenter.center().x() - sheet.width() / 2,
            presenter.height() < sheet.height() ? presenter.bottom() + 8 : presenter.top()};
}

}  // namespace

FeedbackSheet* FeedbackSheet::present(QWidget* presenter, const QString& herkunft,
                                      std::function<void()> closed) {
    QWidget* window = presenter ? presenter->window() : nullptr;
    if (window) {
        for (auto* shown : window->findChildren<FeedbackSheet*>(Qt::FindDirectChildrenOnly)) {
            if (shown->isVisible()) {
                shown->raise();
                shown->activateWindow();
                return shown;
            }
        }
    }
    auto* sheet = new FeedbackSheet(herkunft, FeedbackSheetServices::live(window), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (closed) connect(sheet, &QDialog::finished, sheet, [closed = std::move(closed)](int) { closed(); });
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (window) sheet->move(sheetPosition(window->geometry(), sheet->size()));
    sheet->open();
    sheet->raise();
    sheet->activateWindow();
    return sheet;
}

QString FeedbackSheet::sentText(const QString& id) {
    return QStringLiteral("Thanks! Feedback sent (ID: ") + id + QStringLiteral(")");
}

QString FeedbackSheet::queuedText() {
    return QStringLiteral(
        "No connection right now — feedback will be sent automatically once you're back online.");
}

FeedbackSheet::FeedbackSheet(QString herkunft, FeedbackSheetServices services, QWidget* parent)
    : QDialog(parent), herkunft_(std::move(herkunft)), services_(std::move(services)) {
    setWindowTitle(QStringLiteral("Send Feedback"));
    // Its width and as high as its form (at least its own height), as far as the screen holds
    // them: a smaller screen takes the room from the form, which scrolls.
    setMaximumWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(dividerLine(this));
    column->addWidget(buildForm(), 1);
    column->addWidget(dividerLine(this));
    column->addWidget(buildFooter());
    updatePreview();
    updateSendButton();
    if (QLayout* layout = this->layout()) layout->activate();
    resize(sheetWidth, std::max(sheetHeight, sizeHint().height()));
    connect(&designkit::OrvaneAppearance::shared(), &designkit::OrvaneAppearance::changed, this,
            qOverload<>(&QWidget::update));
}

void FeedbackSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto appearance = designkit::OrvaneAppearance::current();
    designkit::paintMaterial(painter, rect(), *this, designkit::Material::windowBackground,
                             designkit::BlendingMode::withinWindow);
    painter.fillRect(rect(), appearance.baseColor().withOpacity(appearance.windowGlassDarkness).toQColor());
}

QWidget* FeedbackSheet::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(8);
    row->addWidget(new SymbolImage("envelope.badge", systemBlue, 22, header), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* headline =
        textLabel(QStringLiteral("Send Feedback to the Developer"),
                  designkit::systemFont(TextSize::headline, QFont::Bold), Color::primary, header);
    lines->addWidget(headline);
    auto* subtitle = secondaryText(QStringLiteral("Goes straight through. Nothing to copy and paste."),
                                   TextSize::caption, header);
    subtitle->setWordWrap(false);
    lines->addWidget(subtitle);
    row->addLayout(lines);
    row->addStretch(1);
    return header;
}

QWidget* FeedbackSheet::buildForm() {
    // The form as high as its rows; it scrolls only where the screen holds less.
    auto* form = new QWidget;
    auto* scroll = scroll_ = new WindowContentScrollArea(form, this);
    auto* sections = new QVBoxLayout(form);
    // Compact: a sheet of its own height (540) shows the form down to the last automatic detail.
    sections->setContentsMargins(20, 6, 20, 10);
    sections->setSpacing(10);
    const auto section = [&](const QString& title) {
        auto* box = new QGroupBox(title, form);
        auto* layout = new QVBoxLayout(box);
        layout->setSpacing(6);
        sections->addWidget(box);
        return std::pair{box, layout};
    };

    // Your Feedback.
    auto [feedbackBox, feedback] = section(QStringLiteral("Your Feedback"));
    textEditor_ = new QPlainTextEdit(feedbackBox);
    textEditor_->setAccessibleName(QStringLiteral("Your Feedback"));
    textEditor_->setFixedHeight(140);
    textEditor_->setTabChangesFocus(true);
    textEditor_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; }")
                                   .arg(Color::secondary.withOpacity(0.3).toQColor().name(QColor::HexArgb)));
    feedback->addWidget(textEditor_);
    feedback->addWidget(
        secondaryText(QStringLiteral("What's broken, what would be cool, or where are you stuck?"),
                      TextSize::caption, feedbackBox));
    connect(textEditor_, &QPlainTextEdit::textChanged, this, &FeedbackSheet::updateSendButton);

    // Optional.
    auto [optionalBox, optional] = section(QStringLiteral("Optional"));
    screenshotToggle_ = new QCheckBox(QStringLiteral("Include a screenshot"), optionalBox);
    optional->addWidget(screenshotToggle_);
    preview_ = new QWidget(optionalBox);
    auto* previewColumn = new QVBoxLayout(preview_);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(6);
    previewImage_ = new ScreenshotPreview(preview_);
    previewSize_ = secondaryText({}, TextSize::caption2, preview_);
    generating_ = secondaryText(QStringLiteral("Generating screenshot…"), TextSize::caption, preview_);
    previewColumn->addWidget(previewImage_);
    previewColumn->addWidget(previewSize_);
    previewColumn->addWidget(generating_);
    optional->addWidget(preview_);
    connect(screenshotToggle_, &QCheckBox::toggled, this, &FeedbackSheet::screenshotToggled);

    // Included automatically.
    auto [detailsBox, details] = section(QStringLiteral("Included automatically (for diagnostics)"));
    const auto row = [&](const QString& label, QWidget* value) {
        auto* line = new QHBoxLayout;
        auto* name = new QLabel(label, detailsBox);
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
        details->addLayout(line);
        value->setAccessibleDescription(label);
    };
    const auto valueLabel = [&] {
        auto* label = new QLabel(detailsBox);
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    fromValue_ = valueLabel();
    row(QStringLiteral("From"), fromValue_);
    emailField_ = new QLineEdit(detailsBox);
    emailField_->setAccessibleName(QStringLiteral("Reply email"));
    emailField_->setPlaceholderText(QStringLiteral("you@example.com"));
    emailField_->setAlignment(Qt::AlignRight);
    emailField_->setFrame(false);
    emailField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));  // plain
    emailField_->setMinimumWidth(260);
    row(QStringLiteral("Reply email"), emailField_);
    appVersionValue_ = valueLabel();
    row(QStringLiteral("App Version"), appVersionValue_);
    osVersionValue_ = valueLabel();
    row(QStringLiteral("System"), osVersionValue_);
    if (!herkunft_.isEmpty()) {
        auto* area = valueLabel();
        area->setText(herkunft_);
        row(QStringLiteral("Area"), area);
    }
    details->addWidget(secondaryText(
        QStringLiteral(
            "Also included: permission status, storage location, and recording count. No personal data."),
        TextSize::caption2, detailsBox));

    // The result line, once there is one.
    statusSection_ = new QGroupBox(form);
    auto* statusRow = new QHBoxLayout(statusSection_);
    statusRow->addWidget(new SymbolImage("checkmark.circle.fill", systemGreen, 16, statusSection_), 0,
                         Qt::AlignVCenter);
    statusLabel_ = new QLabel(statusSection_);
    statusLabel_->setFont(designkit::systemFont(TextSize::callout));
    statusLabel_->setWordWrap(true);
    statusRow->addWidget(statusLabel_, 1);
    statusSection_->setVisible(false);
    sections->addWidget(statusSection_);
    sections->addStretch(1);

    return scroll;
}

QWidget* FeedbackSheet::buildFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 10, 20, 10);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), footer);
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);  // Escape does the same
    row->addWidget(cancelButton_);
    row->addStretch(1);
    sendButton_ = new QPushButton(QStringLiteral("Send Feedback"), footer);
    sendButton_->setDefault(true);  // Return, unless the message editor takes it for a new line
    // Prominent: white text on the accent colour; faded while disabled.
    sendButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                       " padding: 5px 14px; }"
                       "QPushButton:pressed { background: %2; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(Color::accentColor.toQColor().name(),
                 Color::accentColor.mixed(Color::black, 0.2).toQColor().name(),
                 Color::accentColor.withOpacity(0.35).toQColor().name(QColor::HexArgb),
                 Color::white.withOpacity(0.5).toQColor().name(QColor::HexArgb)));
    connect(sendButton_, &QPushButton::clicked, this, &FeedbackSheet::senden);
    row->addWidget(sendButton_);
    return footer;
}

void FeedbackSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) laden();
}

void FeedbackSheet::laden() {
    loaded_ = true;
    appVersion_ = fromStd(FeedbackService::appVersion());
    osVersion_ = fromStd(FeedbackService::osVersion());
    userName_ = fromStd(FeedbackService::userName());
    appVersionValue_->setText(appVersion_);
    osVersionValue_->setText(osVersion_);
    fromValue_->setText(userName_);
}

QString FeedbackSheet::appModule() const {
    const QString product = QStringLiteral("Orvane Screen Capture");
    return herkunft_.isEmpty() ? product : product + QStringLiteral(" – ") + herkunft_;
}

QString FeedbackSheet::text() const { return textEditor_->toPlainText(); }
bool FeedbackSheet::screenshotMitschicken() const { return screenshotToggle_->isChecked(); }
QString FeedbackSheet::submitterEmail() const { return emailField_->text(); }

void FeedbackSheet::screenshotToggled(bool on) {
    if (on) {
        erstelleScreenshot();
    } else {
        screenshotData_.reset();
    }
    updatePreview();
}

void FeedbackSheet::erstelleScreenshot() {
    if (!services_.captureScreenshot) return;
    // Never cancelled: each capture stores what it got, also after the toggle went off.
    services_.captureScreenshot(this, [this](std::optional<QByteArray> png) {
        screenshotData_ = std::move(png);
        updatePreview();
    });
}

void FeedbackSheet::updatePreview() {
    preview_->setVisible(screenshotToggle_->isChecked());
    QImage image;
    if (screenshotData_) image.loadFromData(*screenshotData_);
    const bool showsImage = !image.isNull();
    previewImage_->setImage(image);
    previewImage_->setVisible(showsImage);
    previewSize_->setVisible(showsImage);
    if (showsImage) {
        previewSize_->setText(QStringLiteral("Size: ") + fromStd(formatBytes(screenshotData_->size())));
    }
    generating_->setVisible(!showsImage);
}

void FeedbackSheet::updateSendButton() {
    // "Sending…" only while the submission is under way: once its result line shows, the sheet
    // is in one state, the result, and the button stays disabled until the sheet closes.
    const bool underWay = sending_ && status_.isEmpty();
    sendButton_->setText(underWay ? QStringLiteral("Sending…") : QStringLiteral("Send Feedback"));
    sendButton_->setEnabled(!sending_ && !text().trimmed().isEmpty());
}

FeedbackPayload FeedbackSheet::payload() const {
    FeedbackPayload payload;
    payload.text = text().toStdString();
    payload.userName = userName_.toStdString();
    payload.appVersion = appVersion_.toStdString();
    payload.osVersion = osVersion_.toStdString();
    payload.appModule = appModule().toStdString();
    payload.diagnose = services_.diagnose ? services_.diagnose() : std::string();
    const QString email = submitterEmail().trimmed();
    if (!email.isEmpty()) payload.submitterEmail = email.toStdString();
    if (screenshotMitschicken() && screenshotData_) payload.screenshotPNG = screenshotData_->toStdString();
    return payload;
}

void FeedbackSheet::senden() {
    if (sending_ || text().trimmed().isEmpty()) return;
    sending_ = true;
    updateSendButton();
    const FeedbackPayload message = payload();
    // The submission runs to its end even when the sheet is closed meanwhile; the application
    // waits for the pool before it exits, so a message is sent or queued before the process ends.
    QPointer<FeedbackSheet> self(this);
    QThreadPool::globalInstance()->start([message, submit = services_.submit, self] {
        const auto result = submit ? submit(message) : FeedbackService::SubmitResult::queued();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (self) self->showResult(result);
            },
            Qt::QueuedConnection);
    });
}

void FeedbackSheet::showResult(const FeedbackService::SubmitResult& result) {
    status_ = result.kind == FeedbackService::SubmitResult::Kind::sent ? sentText(fromStd(result.id))
                                                                       : queuedText();
    statusOK_ = true;
    statusLabel_->setText(status_);
    statusSection_->setVisible(true);
    updateSendButton();
    QTimer::singleShot(0, this, [this] { scroll_->ensureWidgetVisible(statusSection_); });  // after layout
    emit statusShown();
    QTimer::singleShot(services_.dismissDelayMs, this, [this] {
        done(QDialog::Accepted);
        sending_ = false;
        updateSendButton();
    });
}

}  // namespace vistrel::views
