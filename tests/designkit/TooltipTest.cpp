#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "designkit/OrvaneTooltip.h"

using namespace vistrel::designkit;

namespace {

// A clock the test advances by hand; callbacks run when their time has come.
class FakeClock {
public:
    FakeClock() {
        OrvaneTooltipModifier::setScheduler([this](int ms, std::function<void()> cb) {
            pending_.push_back({now_ + ms, std::move(cb)});
        });
    }
    ~FakeClock() { OrvaneTooltipModifier::setScheduler(nullptr); }
    void advance(int ms) {
        now_ += ms;
        for (size_t i = 0; i < pending_.size();) {
            if (pending_[i].first <= now_) {
                auto cb = std::move(pending_[i].second);
                pending_.erase(pending_.begin() + static_cast<long>(i));
                cb();
            } else {
                ++i;
            }
        }
    }

private:
    int now_ = 0;
    std::vector<std::pair<int, std::function<void()>>> pending_;
};

void enter(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

class TooltipTest : public ::testing::Test {
protected:
    TooltipTest() {
        window.resize(400, 200);
        button = new QPushButton("Stop", &window);
        button->setGeometry(180, 40, 40, 24);
        tip = orvaneTooltip(button, "Stop Recording", QStringLiteral("⌘⇧2"));
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
    }
    FakeClock clock;
    QWidget window;
    QPushButton* button;
    OrvaneTooltipModifier* tip;
};

TEST_F(TooltipTest, ShowsAfterTheDelayOnlyWhileHovering) {
    enter(button);
    clock.advance(349);
    EXPECT_FALSE(tip->isShown());
    clock.advance(1);
    EXPECT_TRUE(tip->isShown());
    leave(button);
    EXPECT_FALSE(tip->isShown());  // at once, no fade out

    enter(button);
    clock.advance(200);
    leave(button);
    clock.advance(500);
    EXPECT_FALSE(tip->isShown());
}

TEST_F(TooltipTest, AnEarlierWaitIsNotCancelledByLeavingAndReentering) {
    enter(button);
    clock.advance(200);
    leave(button);
    clock.advance(100);
    enter(button);
    clock.advance(50);  // 350 ms after the first entry, 50 ms after the second
    EXPECT_TRUE(tip->isShown());
}

TEST_F(TooltipTest, AClickHidesThePillAndStillRunsTheAction) {
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    enter(button);
    clock.advance(350);
    ASSERT_TRUE(tip->isShown());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(tip->isShown());
    clock.advance(1000);
    EXPECT_FALSE(tip->isShown());  // only leaving and entering again brings it back
    leave(button);
    enter(button);
    clock.advance(350);
    EXPECT_TRUE(tip->isShown());
}

// A right-click that opens a menu before the wait ends: the pill must not appear over the menu
// (nor stay after it, when the pointer left through the menu and the view never heard of it).
TEST_F(TooltipTest, ARightClickMenuKeepsThePillAwayUntilThePointerComesBack) {
    enter(button);
    clock.advance(100);
    QTest::mousePress(button, Qt::RightButton, {}, QPoint(5, 5));
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &request);
    QTest::mouseRelease(button, Qt::RightButton, {}, QPoint(5, 5));
    clock.advance(1000);
    EXPECT_FALSE(tip->isShown());
    leave(button);
    enter(button);
    clock.advance(350);
    EXPECT_TRUE(tip->isShown());
}

TEST_F(TooltipTest, NoPillWhileAMenuIsOpen) {
    QMenu menu;
    menu.addAction("File");
    enter(button);
    menu.popup(button->mapToGlobal(QPoint(0, 30)));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    clock.advance(350);
    EXPECT_FALSE(tip->isShown()) << "the pill would cover the menu";
    menu.close();
}

TEST_F(TooltipTest, PillSitsThirtyPointsBelowTheViewAndIsNeverHit) {
    enter(button);
    clock.advance(350);
    const QRectF pill = tip->pillFrame();
    const QRectF anchor = tip->anchorFrame();
    EXPECT_EQ(anchor, QRectF(180, 40, 40, 24));
    // Two lines (label and shortcut) are taller than 30 points: the pill starts just below the
    // view instead of reaching over it, so its first line is not hidden by the view.
    ASSERT_GT(pill.height(), 30);
    EXPECT_NEAR(pill.top(), anchor.bottom() + OrvaneTooltipModifier::minimumGap, 1.0);
    EXPECT_NEAR(pill.center().x(), anchor.center().x(), 1.0);
    EXPECT_TRUE(tip->pill()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(button->accessibleName(), "Stop Recording");
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Shortcut ⌘⇧2"));
}

TEST_F(TooltipTest, TopEdgePillSitsThirtyPointsAbove) {
    auto* top = orvaneTooltip(button, "Above", std::nullopt, Qt::TopEdge);
    enter(button);
    clock.advance(350);
    EXPECT_NEAR(top->pillFrame().top(), 40 - 30, 1.0);
    EXPECT_EQ(button->accessibleDescription(), QString());  // no shortcut: empty hint
}

TEST_F(TooltipTest, AOneLinePillBelowTheViewEndsThirtyPointsBelowIt) {
    auto* single = orvaneTooltip(button, "Quit", std::nullopt, Qt::BottomEdge);
    enter(button);
    clock.advance(350);
    ASSERT_TRUE(single->isShown());
    ASSERT_LT(single->pillFrame().height(), 30);
    EXPECT_NEAR(single->pillFrame().bottom(), single->anchorFrame().bottom() + 30, 1.0);
    EXPECT_GT(single->pillFrame().top(), single->anchorFrame().bottom());
}

// A window no higher than a toolbar cannot hold the pill below its control: the pill becomes a
// small window of its own at the same place, so it is not cut off.
TEST_F(TooltipTest, APillThatDoesNotFitItsWindowFloatsInAWindowOfItsOwn) {
    window.resize(400, 46);
    button->setGeometry(180, 10, 40, 26);
    enter(button);
    clock.advance(350);
    ASSERT_TRUE(tip->isShown());
    EXPECT_TRUE(tip->pill()->isWindow());
    EXPECT_NEAR(tip->pillFrame().top(), 36 + OrvaneTooltipModifier::minimumGap, 1.0);  // below the bar
    EXPECT_NEAR(tip->pillFrame().center().x(), 200, 1.0);
    leave(button);
    EXPECT_FALSE(tip->pill()->isVisible());
    // Back in a window that holds it, the pill is a child again.
    window.resize(400, 200);
    enter(button);
    clock.advance(350);
    EXPECT_FALSE(tip->pill()->isWindow());
    leave(button);
    // Room for a shadow below the toolbar is no room for the pill: it floats again.
    window.setContentsMargins(0, 0, 0, 200 - 46);
    enter(button);
    clock.advance(350);
    EXPECT_TRUE(tip->pill()->isWindow());
    window.setContentsMargins(0, 0, 0, 0);
}

TEST(TooltipCorrection, KeepsThePillEightPointsInsideTheContainer) {
    const QRectF container(0, 0, 400, 300);
    // A view at the left edge: the pill's left edge lands at x = 8.
    EXPECT_DOUBLE_EQ(
        OrvaneTooltipModifier::horizontalCorrection(container, QRectF(0, 0, 20, 20), QSizeF(100, 20)), 48);
    // At the right edge: its right edge lands at 400 − 8.
    EXPECT_DOUBLE_EQ(
        OrvaneTooltipModifier::horizontalCorrection(container, QRectF(380, 0, 20, 20), QSizeF(100, 20)), -48);
    EXPECT_DOUBLE_EQ(
        OrvaneTooltipModifier::horizontalCorrection(container, QRectF(180, 0, 40, 20), QSizeF(100, 20)), 0);
    // Not measured yet, or no container: no correction.
    EXPECT_DOUBLE_EQ(
        OrvaneTooltipModifier::horizontalCorrection(container, QRectF(0, 0, 20, 20), QSizeF(0, 0)), 0);
    EXPECT_DOUBLE_EQ(
        OrvaneTooltipModifier::horizontalCorrection(QRectF(), QRectF(0, 0, 20, 20), QSizeF(100, 20)), 0);
    // Wider than the container: aligned 8 points inside the left edge (left is tested first).
    EXPECT_DOUBLE_EQ(OrvaneTooltipModifier::horizontalCorrection(QRectF(0, 0, 100, 50), QRectF(40, 0, 20, 20),
                                                                 QSizeF(200, 20)),
                     58);
}

TEST(TooltipPill, LongTextWrapsAtTheMaximumWidthAndAShortcutAddsALine) {
    QWidget host;
    OrvaneTooltipPill shortPill("Export", std::nullopt, &host);
    OrvaneTooltipPill longPill(
        QString("Export the recording as a Final Cut Pro timeline with the cursor layer and captions"),
        std::nullopt, &host);
    OrvaneTooltipPill withShortcut("Export", QStringLiteral("⌘E"), &host);
    EXPECT_LT(shortPill.sizeHint().width(), 220);
    EXPECT_EQ(longPill.sizeHint().width(), 220);
    EXPECT_GT(longPill.sizeHint().height(), shortPill.sizeHint().height());
    EXPECT_GT(withShortcut.sizeHint().height(), shortPill.sizeHint().height());
}

}  // namespace
