// The feedback sheet, headless: states, texts, the payload it builds, and the window picture.
#include <clocale>

#include <gtest/gtest.h>
#include <algorithm>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "core/support/ByteCount.h"
#include "views/feedback/FeedbackSheet.h"
#include "views/feedback/WindowScreenshot.h"

namespace vistrel::views {
namespace {

QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Services that answer as told, and remember what they were given.
struct FakeServices {
    std::vector<FeedbackPayload> submitted;
    FeedbackService::SubmitResult answer = FeedbackService::SubmitResult::sent("abc123");
    std::vector<std::function<void(std::optional<QByteArray>)>> pendingCaptures;
    int diagnoses = 0;

    FeedbackSheetServices services() {
        FeedbackSheetServices s;
        s.submit = [this](const FeedbackPayload& payload) {
            submitted.push_back(payload);  // on the pool's thread; read after the result arrived
            return answer;
        };
        s.diagnose = [this] {
            ++diagnoses;
            return std::string("=== OrvaneVistrel Diagnose ===");
        };
        s.captureScreenshot = [this](QObject*, std::function<void(std::optional<QByteArray>)> done) {
            pendingCaptures.push_back(std::move(done));
        };
        s.dismissDelayMs = 50;
        return s;
    }
};

template <class T>
T* find(QWidget* root, const QString& text) {
    for (T* widget : root->findChildren<T*>()) {
        if constexpr (std::is_same_v<T, QLabel>) {
            if (widget->text() == text) return widget;
        } else if constexpr (std::is_same_v<T, QGroupBox>) {
            if (widget->title() == text) return widget;
        } else {
            if (widget->text() == text || widget->accessibleName() == text) return widget;
        }
    }
    return nullptr;
}

QPlainTextEdit* editor(QWidget* sheet) {
    for (auto* edit : sheet->findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == "Your Feedback") return edit;
    }
    return nullptr;
}

QPushButton* sendButton(QWidget* sheet) {
    auto* button = find<QPushButton>(sheet, "Send Feedback");
    return button ? button : find<QPushButton>(sheet, "Sending…");
}

bool shown(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

class FeedbackSheetTest : public testing::Test {
protected:
    FakeServices fake;
    std::unique_ptr<FeedbackSheet> sheet;

    void open(const QString& herkunft = "Recorder") {
        sheet = std::make_unique<FeedbackSheet>(herkunft, fake.services());
        sheet->show();
        QCoreApplication::processEvents();
    }
    void waitForStatus() {
        QSignalSpy spy(sheet.get(), &FeedbackSheet::statusShown);
        ASSERT_TRUE(spy.wait(10000));
    }
};

TEST_F(FeedbackSheetTest, StartsEmptyWithTheExactTexts) {
    open();
    // As high as its form, at least 540; nothing to scroll where the screen holds it all.
    EXPECT_EQ(sheet->width(), 540);
    EXPECT_EQ(sheet->height(), std::max(540, sheet->sizeHint().height()));
    EXPECT_EQ(sheet->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(sheet->text().isEmpty());
    EXPECT_FALSE(sheet->screenshotMitschicken());
    EXPECT_FALSE(sheet->screenshotData());
    EXPECT_TRUE(sheet->status().isEmpty());
    EXPECT_FALSE(sheet->statusOK());
    EXPECT_FALSE(shown(find<QLabel>(sheet.get(), "Generating screenshot…")));
    for (const char* label :
         {"Goes straight through. Nothing to copy and paste.",
          "What's broken, what would be cool, or where are you stuck?", "From", "Reply email", "App Version",
          "Area", "Recorder",
          "Also included: permission status, storage location, and recording count. No personal data."}) {
        EXPECT_TRUE(shown(find<QLabel>(sheet.get(), label))) << label;
    }
    for (const char* title : {"Your Feedback", "Optional", "Included automatically (for diagnostics)"})
        EXPECT_TRUE(shown(find<QGroupBox>(sheet.get(), title))) << title;
    EXPECT_TRUE(shown(find<QCheckBox>(sheet.get(), "Include a screenshot")));
    EXPECT_TRUE(shown(find<QPushButton>(sheet.get(), "Cancel")));
    EXPECT_FALSE(sendButton(sheet.get())->isEnabled());
    EXPECT_EQ(find<QLineEdit>(sheet.get(), "Reply email")->text(), "");
    // The automatic details are filled in when the sheet appears.
    EXPECT_EQ(sheet->appVersion().toStdString(), FeedbackService::appVersion());
    EXPECT_EQ(sheet->osVersion().toStdString(), FeedbackService::osVersion());
    EXPECT_EQ(sheet->userName().toStdString(), FeedbackService::userName());
    EXPECT_TRUE(shown(find<QLabel>(sheet.get(), sheet->userName())));
}

TEST_F(FeedbackSheetTest, OriginWordNamesTheArea) {
    const std::pair<QString, QString> cases[] = {
        {"Recorder", "Orvane Screen Capture – Recorder"},
        {"Editor", "Orvane Screen Capture – Editor"},
        {"", "Orvane Screen Capture"},
    };
    for (const auto& [herkunft, module] : cases) {
        open(herkunft);
        EXPECT_EQ(sheet->appModule(), module);
        EXPECT_EQ(find<QLabel>(sheet.get(), "Area") != nullptr, !herkunft.isEmpty())
            << herkunft.toStdString();
    }
}

TEST_F(FeedbackSheetTest, SendNeedsTextBeyondBlanksAndSendsItUntrimmed) {
    open();
    const std::pair<QString, bool> cases[] = {
        {"", false}, {"   ", false}, {" \n\t \n", false}, {"x", true}, {"  Export hangs \n", true}};
    for (const auto& [text, enabled] : cases) {
        editor(sheet.get())->setPlainText(text);
        EXPECT_EQ(sendButton(sheet.get())->isEnabled(), enabled) << text.toStdString();
    }
    const std::pair<QString, std::optional<std::string>> emails[] = {
        {"", std::nullopt}, {"   ", std::nullopt}, {"  ada@example.org \n", "ada@example.org"}};
    for (const auto& [typed, sent] : emails) {
        find<QLineEdit>(sheet.get(), "Reply email")->setText(typed);
        const FeedbackPayload payload = sheet->payload();
        EXPECT_EQ(payload.submitterEmail, sent) << typed.toStdString();
        EXPECT_EQ(payload.text, "  Export hangs \n");
        EXPECT_EQ(payload.appModule, "Orvane Screen Capture – Recorder");
        EXPECT_EQ(payload.diagnose, "=== OrvaneVistrel Diagnose ===");
        EXPECT_EQ(payload.userName, FeedbackService::userName());
        EXPECT_FALSE(payload.screenshotPNG);
    }
}

TEST_F(FeedbackSheetTest, ASentMessageShowsItsIdThenTheSheetCloses) {
    open();
    editor(sheet.get())->setPlainText("hello");
    QTest::mouseClick(sendButton(sheet.get()), Qt::LeftButton);
    EXPECT_TRUE(sheet->sending());
    EXPECT_EQ(sendButton(sheet.get())->text(), "Sending…");
    EXPECT_FALSE(sendButton(sheet.get())->isEnabled());
    EXPECT_TRUE(find<QPushButton>(sheet.get(), "Cancel")->isEnabled());
    editor(sheet.get())->setPlainText("edited after pressing send");  // not in the message
    waitForStatus();
    EXPECT_EQ(sheet->status(), "Thanks! Feedback sent (ID: abc123)");
    EXPECT_EQ(sheet->statusOK(), true);
    EXPECT_TRUE(shown(find<QLabel>(sheet.get(), "Thanks! Feedback sent (ID: abc123)")));
    // One state at a time: with the result shown the button no longer says "Sending…", and it
    // stays disabled until the sheet closes.
    EXPECT_EQ(sendButton(sheet.get())->text(), "Send Feedback");
    EXPECT_FALSE(sendButton(sheet.get())->isEnabled());
    EXPECT_TRUE(sheet->sending());
    ASSERT_EQ(fake.submitted.size(), 1u);
    EXPECT_EQ(fake.submitted[0].text, "hello");
    EXPECT_EQ(fake.diagnoses, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 5000));
    EXPECT_FALSE(sheet->sending());
}

TEST_F(FeedbackSheetTest, AQueuedMessageAlsoReportsSuccess) {
    fake.answer = FeedbackService::SubmitResult::queued();
    open();
    editor(sheet.get())->setPlainText("offline");
    sheet->senden();
    waitForStatus();
    EXPECT_EQ(sheet->status(),
              "No connection right now — feedback will be sent automatically once you're back online.");
    EXPECT_EQ(sheet->statusOK(), true);
    EXPECT_NE(sendButton(sheet.get())->text(), "Sending…");
    EXPECT_FALSE(sendButton(sheet.get())->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 5000));
}

TEST_F(FeedbackSheetTest, ReturnSendsExceptInTheMessageWhereItStartsANewLine) {
    open();
    auto* message = editor(sheet.get());
    message->setFocus();
    QTest::keyClicks(message, "line one");
    QTest::keyClick(message, Qt::Key_Return);
    QTest::keyClicks(message, "line two");
    EXPECT_EQ(sheet->text(), "line one\nline two");
    EXPECT_FALSE(sheet->sending());

    auto* email = find<QLineEdit>(sheet.get(), "Reply email");
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_TRUE(sheet->sending());
    waitForStatus();
    ASSERT_EQ(fake.submitted.size(), 1u);
    EXPECT_EQ(fake.submitted[0].text, "line one\nline two");
}

TEST_F(FeedbackSheetTest, ScreenshotIsTakenWhenTurnedOnAndSentOnlyWhileOn) {
    open();
    editor(sheet.get())->setPlainText("with picture");
    auto* toggle = find<QCheckBox>(sheet.get(), "Include a screenshot");
    EXPECT_TRUE(fake.pendingCaptures.empty()) << "nothing is captured before the toggle is on";

    toggle->click();
    ASSERT_EQ(fake.pendingCaptures.size(), 1u);
    EXPECT_TRUE(shown(find<QLabel>(sheet.get(), "Generating screenshot…")));
    EXPECT_FALSE(sheet->payload().screenshotPNG) << "a capture that has not finished is not waited for";

    const QByteArray png = pngOf(300, 200);
    fake.pendingCaptures[0](png);
    EXPECT_FALSE(shown(find<QLabel>(sheet.get(), "Generating screenshot…")));
    EXPECT_TRUE(shown(find<QLabel>(sheet.get(), QString::fromStdString("Size: " + formatBytes(png.size())))));
    EXPECT_EQ(sheet->payload().screenshotPNG, png.toStdString());

    toggle->click();  // off: gone at once
    EXPECT_FALSE(sheet->screenshotData());
    EXPECT_FALSE(sheet->payload().screenshotPNG);

    toggle->click();  // on again, and off before the capture ends
    toggle->click();
    ASSERT_EQ(fake.pendingCaptures.size(), 2u);
    fake.pendingCaptures[1](png);
    EXPECT_TRUE(sheet->screenshotData()) << "the finished capture is stored";
    EXPECT_FALSE(sheet->payload().screenshotPNG) << "but not sent while the toggle is off";

    toggle->click();
    ASSERT_EQ(fake.pendingCaptures.size(), 3u);
    fake.pendingCaptures[2](QByteArray("not a picture"));  // kept and sent, never shown
    EXPECT_TRUE(shown(find<QLabel>(sheet.get(), "Generating screenshot…")));
    EXPECT_EQ(sheet->payload().screenshotPNG, std::string("not a picture"));
    fake.pendingCaptures[2](std::nullopt);  // a failed capture
    EXPECT_TRUE(shown(find<QLabel>(sheet.get(), "Generating screenshot…")));
    EXPECT_FALSE(sheet->payload().screenshotPNG);
}

TEST_F(FeedbackSheetTest, EscapeAndCancelCloseAndEachPresentationStartsEmpty) {
    QWidget presenter;
    presenter.resize(300, 200);
    presenter.show();
    int closings = 0;
    auto* first = FeedbackSheet::present(&presenter, "Editor", [&] { ++closings; });
    EXPECT_EQ(FeedbackSheet::present(&presenter, "Editor"), first) << "one sheet at a time";
    editor(first)->setPlainText("draft");
    QPointer<FeedbackSheet> gone(first);
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(closings, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "closing discards the sheet";

    auto* second = FeedbackSheet::present(&presenter, "Editor");
    EXPECT_TRUE(second->text().isEmpty());
    EXPECT_EQ(second->herkunft(), "Editor");
    QTest::mouseClick(find<QPushButton>(second, "Cancel"), Qt::LeftButton);
    EXPECT_FALSE(second->isVisible());
}

TEST(WindowScreenshot, FormatBytesIgnoresTheLocale) {
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string restore = saved ? saved : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 KB"},           {2048, "2 KB"},        {1'048'575, "1024 KB"},
        {1'048'576, "1.0 MB"}, {1'572'864, "1.5 MB"}, {123'456'789, "117.7 MB"},
    };
    for (const auto& [bytes, label] : cases) EXPECT_EQ(formatBytes(bytes), label) << bytes;
    std::setlocale(LC_ALL, restore.c_str());
}

TEST(WindowScreenshot, PicturesTheMainWindowElseTheActiveOne) {
    QWidget main;
    main.setFixedSize(540, 600);
    QWidget other;
    other.resize(200, 100);
    EXPECT_EQ(screenshotWindow(&main), nullptr) << "hidden";
    EXPECT_FALSE(windowPNG(&main));

    main.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(screenshotWindow(&main), &main);
    const auto png = windowPNG(&main);
    ASSERT_TRUE(png);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(*png, "PNG"));
    const qreal ratio = main.devicePixelRatioF();
    EXPECT_EQ(picture.size(), QSize(qRound(540 * ratio), qRound(600 * ratio)));

    main.showMinimized();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(windowPNG(&main)) << "a minimised window";
    EXPECT_EQ(screenshotWindow(&main), QApplication::activeWindow() == &other ? &other : nullptr);

    std::optional<std::optional<QByteArray>> delivered;
    QObject context;
    main.showNormal();
    captureMainWindowPNG(&main, &context, [&](std::optional<QByteArray> bytes) { delivered = bytes; });
    EXPECT_FALSE(delivered) << "delivered later, on the main thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.has_value(); }, 10000));
    ASSERT_TRUE(*delivered);
    EXPECT_TRUE(QImage::fromData(**delivered, "PNG").size().isValid());
}

}  // namespace
}  // namespace vistrel::views
