#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

#include "views/components/ExcludeFromScreenCapture.h"

using namespace vistrel::views;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(ExcludeFromScreenCapture, MarksTheHostingWindowBeforeItIsShown) {
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* content = new QLabel("editor", &window);
    auto* modifier = excludeFromScreenCapture(content);
    settle();
    EXPECT_EQ(modifier->window(), nullptr);  // not shown yet: no native window to mark
    window.show();
    EXPECT_EQ(modifier->window(), &window);  // marked during show, before the next event turn
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_TRUE(isMarkedExcludedFromCapture(window.windowHandle()));
    settle();
    EXPECT_EQ(modifier->markCount(), 1);  // seeing the same window again marks nothing
    content->update();
    window.hide();
    window.show();
    settle();
    EXPECT_EQ(modifier->markCount(), 1);
}

TEST(ExcludeFromScreenCapture, AViewNeverPlacedInAShownWindowChangesNothing) {
    QLabel lonely("never shown");
    auto* modifier = excludeFromScreenCapture(&lonely);
    settle();
    EXPECT_EQ(modifier->window(), nullptr);
    EXPECT_EQ(modifier->markCount(), 0);
}

TEST(ExcludeFromScreenCapture, AViewMovedToAnotherWindowMarksTheNewWindowToo) {
    QWidget first, second;
    first.setAttribute(Qt::WA_DontShowOnScreen);
    second.setAttribute(Qt::WA_DontShowOnScreen);
    auto* content = new QLabel("settings", &first);
    auto* modifier = excludeFromScreenCapture(content);
    first.show();
    second.show();
    settle();
    EXPECT_EQ(modifier->window(), &first);
    EXPECT_FALSE(isMarkedExcludedFromCapture(second.windowHandle()));
    content->setParent(&second);
    content->show();
    settle();
    EXPECT_EQ(modifier->window(), &second);
    EXPECT_TRUE(isMarkedExcludedFromCapture(second.windowHandle()));
    EXPECT_TRUE(isMarkedExcludedFromCapture(first.windowHandle()));  // the old mark stays
    EXPECT_EQ(modifier->markCount(), 2);
}

TEST(ExcludeFromScreenCapture, AReopenedWindowIsMarkedAgain) {
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DontShowOnScreen);
    excludeFromScreenCapture(window);
    window->show();
    EXPECT_TRUE(isMarkedExcludedFromCapture(window->windowHandle()));
    delete window;  // closing the export window destroys it; a new one is built on reopening
    auto* reopened = new QWidget;
    reopened->setAttribute(Qt::WA_DontShowOnScreen);
    excludeFromScreenCapture(reopened);
    reopened->show();
    EXPECT_TRUE(isMarkedExcludedFromCapture(reopened->windowHandle()));
    delete reopened;
}

}  // namespace
