// Alerts show their title whole: in the window manager's title bar (the box is wide enough for
// it) and in the box, where it wraps and is never cut.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include "views/components/Alert.h"

using namespace vistrel::views;

namespace {

// Every line of the label's text fits the label, and the text is the whole text.
void expectWhole(const QLabel* label, const QString& text) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    if (label->wordWrap()) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << text.toStdString();
    } else {
        EXPECT_GE(label->width(), label->sizeHint().width()) << text.toStdString();
        EXPECT_GE(label->height(), label->sizeHint().height()) << text.toStdString();
    }
}

TEST(Alert, IsWideEnoughForItsTitleAndShowsEveryWordOfIt) {
    const QString sentence = QStringLiteral(
        "“P3.vistrel” is read-only, so it was left as it was. Make the file writable and save again. "
        "Your changes are still open in the editor.");
    const QString titles[] = {
        QStringLiteral("Could Not Save “P3”"),
        QStringLiteral("No application is set up to open “Recording_2025-03-14T09-26-53Z_QuickExport.mp4”."),
        QStringLiteral("Could Not Save “") + QString(60, QChar('W')) + QStringLiteral(" ") +
            QString(60, QChar('W')) + QStringLiteral("”"),
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        std::unique_ptr<QMessageBox> box(
            makeAlert(QMessageBox::Warning, title, sentence, QMessageBox::Ok, nullptr));
        box->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->windowTitle(), title);
        EXPECT_GE(box->width(), alertWidth(title, screen)) << "room for the title in the title bar";
        EXPECT_GE(alertWidth(title, screen), kAlertMinimumWidth);
        expectWhole(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")), title);
        expectWhole(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")), sentence);
        EXPECT_LE(box->width(), screen->availableGeometry().width());
    }
    // A short title gets the least width; a longer one more, up to what the screen holds.
    const int shortWidth = alertWidth(titles[0], screen);
    EXPECT_EQ(shortWidth, kAlertMinimumWidth);
    EXPECT_GT(alertWidth(titles[1], screen), shortWidth);
    EXPECT_LE(alertWidth(titles[2], screen), screen->availableGeometry().width());
}

}  // namespace
