#pragma once

// The feedback dialog, shown as a sheet over the window that presents it ("Recorder",
// "Editor"). The user writes a message, may attach a picture of the application's window and
// a reply address, sees what travels with it, and sends it: the message either goes out at
// once or waits in the retry queue, and both are reported as success before the sheet closes
// itself 1.5 seconds later. Every presentation starts empty.

#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QDialog>
#include <QString>

#include "core/services/FeedbackService.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace vistrel::views {

class ScreenshotPreview;

// What the sheet needs from the rest of the application; live() gives the real ones.
struct FeedbackSheetServices {
    // Sends or queues one message; runs on a worker thread, never fails.
    std::function<FeedbackService::SubmitResult(const FeedbackPayload&)> submit;
    // The diagnostics text, on the main thread.
    std::function<std::string()> diagnose;
    // Pictures the application's window and calls back on the main thread (not after
    // `context` is gone); nothing when it fails.
    std::function<void(QObject* context, std::function<void(std::optional<QByteArray>)>)> captureScreenshot;
    int dismissDelayMs = 1500;

    // FeedbackService::shared(), sammeleDiagnose(), and captureMainWindowPNG of `mainWindow`.
    static FeedbackSheetServices live(QWidget* mainWindow);
};

class FeedbackSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 540;
    static constexpr int sheetHeight = 540;

    FeedbackSheet(QString herkunft, FeedbackSheetServices services, QWidget* parent = nullptr);

    // Presents a new sheet over `presenter`'s window (window-modal, deleted when closed); a
    // sheet already shown there is brought forward instead.
    // `closed` runs once when the sheet closes (the presenter's flag goes back).
    static FeedbackSheet* present(QWidget* presenter, const QString& herkunft,
                                  std::function<void()> closed = {});

    // "Orvane Screen Capture", followed by " – " and the origin word when there is one.
    QString appModule() const;
    const QString& herkunft() const { return herkunft_; }

    // State, for the presenter's tests.
    QString text() const;
    bool screenshotMitschicken() const;
    const std::optional<QByteArray>& screenshotData() const { return screenshotData_; }
    bool sending() const { return sending_; }
    const QString& status() const { return status_; }
    std::optional<bool> statusOK() const { return statusOK_; }
    const QString& appVersion() const { return appVersion_; }
    const QString& osVersion() const { return osVersion_; }
    const QString& userName() const { return userName_; }
    QString submitterEmail() const;

    // The payload `senden` would send now.
    FeedbackPayload payload() const;

    // Fills the automatic details (run once when the sheet is first shown).
    void laden();
    // Sends, shows the result and closes the sheet after the delay.
    void senden();
    // Starts a capture of the window into screenshotData.
    void erstelleScreenshot();

    static QString sentText(const QString& id);
    static QString queuedText();

signals:
    // After `status` was set from a submission's result.
    void statusShown();

protected:
    void showEvent(QShowEvent* event) override;
    // The sheet's backdrop: the window material under the appearance's base colour.
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildForm();
    QWidget* buildFooter();
    void screenshotToggled(bool on);
    void updateSendButton();
    void updatePreview();
    void showResult(const FeedbackService::SubmitResult& result);

    const QString herkunft_;
    FeedbackSheetServices services_;

    std::optional<QByteArray> screenshotData_;
    bool sending_ = false;
    QString status_;
    std::optional<bool> statusOK_;
    QString appVersion_;
    QString osVersion_;
    QString userName_;
    bool loaded_ = false;

    QScrollArea* scroll_ = nullptr;
    QPlainTextEdit* textEditor_ = nullptr;
    QCheckBox* screenshotToggle_ = nullptr;
    QWidget* preview_ = nullptr;
    ScreenshotPreview* previewImage_ = nullptr;
    QLabel* previewSize_ = nullptr;
    QLabel* generating_ = nullptr;
    QLabel* fromValue_ = nullptr;
    QLineEdit* emailField_ = nullptr;
    QLabel* appVersionValue_ = nullptr;
    QLabel* osVersionValue_ = nullptr;
    QWidget* statusSection_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
};

}  // namespace vistrel::views
