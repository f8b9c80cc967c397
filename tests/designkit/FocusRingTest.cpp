#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "FocusRingPixels.h"
#include "designkit/OrvaneButton.h"
#include "designkit/OrvaneChip.h"
#include "designkit/OrvaneFocusRing.h"

using namespace vistrel::designkit;
using vistrel::test::changedBandPixels;
using vistrel::test::frameInWindow;
using vistrel::test::ringColouredPixels;

namespace {

// A window as the editor is one: the window itself takes a click's focus, its buttons and chips
// only Tab's.
struct RingWindow {
    QWidget window;
    OrvaneStyledButton* first = new OrvaneStyledButton("Auto Zoom", OrvaneButtonStyle::orvane(true));
    OrvaneStyledButton* round = new OrvaneStyledButton(QString(), OrvaneIconButtonStyle::orvaneIcon());
    OrvaneChip* chip =
        new OrvaneChip("Standard", std::nullopt, false, Color::orvaneAccent, OrvaneChipStyle::standard(),
                       OrvaneChipSize::compact, false, nullptr, nullptr);
    QWidget* surface = new QWidget;  // a place without controls

    RingWindow() {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        round->setSymbol("record.circle");
        for (QWidget* w :
             {static_cast<QWidget*>(first), static_cast<QWidget*>(round), static_cast<QWidget*>(chip)})
            row->addWidget(w);
        row->addStretch(1);
        column->addLayout(row);
        surface->setMinimumSize(200, 80);
        column->addWidget(surface);
        vistrel::test::showHoldingTheKeyboard(window, QSize(420, 200));
    }

    QImage grab() { return vistrel::test::grabbed(window); }
};

TEST(OrvaneFocusRing, TabDrawsTheRingAroundTheFocusedControlAndAClickTakesItAway) {
    RingWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    for (QWidget* control :
         {static_cast<QWidget*>(w.first), static_cast<QWidget*>(w.round), static_cast<QWidget*>(w.chip)})
        EXPECT_EQ(control->focusPolicy(), Qt::TabFocus) << "Tab reaches it, a click leaves it alone";
    const QImage before = w.grab();
    EXPECT_EQ(ringColouredPixels(before, frameInWindow(*w.first)), 0);

    // Tab by Tab the ring goes from control to control.
    for (QWidget* control :
         {static_cast<QWidget*>(w.first), static_cast<QWidget*>(w.round), static_cast<QWidget*>(w.chip)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control);
        EXPECT_TRUE(showsFocusRing(control));
        const QImage focused = w.grab();
        const QRect frame = frameInWindow(*control);
        // A ring all round: at least the control's perimeter in ring pixels.
        EXPECT_GE(ringColouredPixels(focused, frame), frame.width() + frame.height())
            << control->metaObject()->className();
        EXPECT_GT(changedBandPixels(before, focused, frame), 0);
    }
    EXPECT_FALSE(showsFocusRing(w.first)) << "one ring at a time";

    // A click on a place of the window: the window holds the keyboard, the ring is gone and
    // every pixel round the controls is as before.
    QTest::mouseClick(w.surface, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(QApplication::focusWidget(), &w.window);
    EXPECT_FALSE(showsFocusRing(w.chip));
    const QImage clicked = w.grab();
    for (QWidget* control : {static_cast<QWidget*>(w.first), static_cast<QWidget*>(w.chip)})
        EXPECT_EQ(changedBandPixels(before, clicked, frameInWindow(*control)), 0);
}

TEST(OrvaneFocusRing, AClickedControlShowsNoRingAndSpacePressesTheOneTabReached) {
    RingWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    const QImage before = w.grab();
    QSignalSpy firstClicks(w.first, &QAbstractButton::clicked);
    QSignalSpy roundClicks(w.round, &QAbstractButton::clicked);

    QTest::mouseClick(w.round, Qt::LeftButton);
    EXPECT_EQ(roundClicks.count(), 1);
    EXPECT_NE(QApplication::focusWidget(), w.round);
    EXPECT_FALSE(showsFocusRing(w.round));
    EXPECT_EQ(changedBandPixels(before, w.grab(), frameInWindow(*w.round)), 0);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(showsFocusRing(w.first));
    QTest::keyClick(w.first, Qt::Key_Space);
    EXPECT_EQ(firstClicks.count(), 1);
    EXPECT_EQ(roundClicks.count(), 1);

    // A click elsewhere while the first holds the focus: the ring goes although the focus stays
    // (the round button takes no focus from a click; a window without a focus of its own would
    // keep it on the first), and it comes back with the next Tab.
    w.window.setFocusPolicy(Qt::NoFocus);
    QTest::mouseClick(w.round, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), w.first);
    EXPECT_FALSE(showsFocusRing(w.first));
    QTest::keyClick(w.first, Qt::Key_Tab);
    EXPECT_TRUE(showsFocusRing(w.round));
    QTest::keyClick(w.round, Qt::Key_Backtab);
    EXPECT_TRUE(showsFocusRing(w.first));
}

TEST(OrvaneFocusRing, TheRingFollowsItsControlAndCirclesItsShape) {
    RingWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(showsFocusRing(w.round));
    auto* ring = w.window.findChild<QWidget*>(QStringLiteral("orvaneFocusRing"));
    ASSERT_NE(ring, nullptr);
    auto expectAround = [&](const char* when) {
        const QRectF circle = w.round->focusRingShape().rect.translated(frameInWindow(*w.round).topLeft());
        const double reach = OrvaneFocusRingStyle::reach;
        EXPECT_TRUE(QRectF(ring->geometry()).contains(circle.adjusted(-reach, -reach, reach, reach))) << when;
        EXPECT_TRUE(ring->isVisible()) << when;
    };
    expectAround("placed");
    // The window grows: the layout moves the button, the ring goes with it.
    w.round->setFixedSize(48, 48);
    w.window.resize(600, 260);
    QCoreApplication::processEvents();
    expectAround("moved");
    // Hidden, the control hands the keyboard on to the next one, and the ring goes with it.
    w.round->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(showsFocusRing(w.round));
    EXPECT_EQ(QApplication::focusWidget(), w.chip);
    EXPECT_TRUE(showsFocusRing(w.chip));
    // Disabled, the same; with nothing left to go to, the ring goes.
    w.chip->setEnabled(false);
    w.first->setEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ring->isVisible());

    // The circle style's ring is a circle: its corners stay clear.
    const FocusRingShape shape = w.first->focusRingShape();
    EXPECT_FALSE(shape.circle);
    EXPECT_EQ(shape.rect, QRectF(w.first->rect()));
    EXPECT_DOUBLE_EQ(shape.cornerRadius, 8);
    w.round->show();
    const FocusRingShape round = w.round->focusRingShape();
    EXPECT_TRUE(round.circle);
    EXPECT_EQ(round.rect.size(), QSizeF(32, 32));
    const QPainterPath path = OrvaneFocusRingStyle::path(round);
    const double out = OrvaneFocusRingStyle::gap + OrvaneFocusRingStyle::width / 2;
    EXPECT_EQ(path.boundingRect(), round.rect.adjusted(-out, -out, out, out));
    EXPECT_FALSE(path.contains(path.boundingRect().topLeft() + QPointF(1, 1)));
}

}  // namespace
