// The editor window on the test X server, with the application's style, driven with the
// server's own pointer and keyboard (XTest through xdotool): Space and Return after a click on
// the timeline or on a button press nothing; Tab still reaches the buttons, and a ring around
// the control it reached shows where the keyboard is. Tab reaches every control that acts, in the
// order they stand, and passes read-outs by; keys act on the control it reached, and the keyboard
// stays in the part of the window the user works in.
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include "FocusRingPixels.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/capture/CaptureEngine.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "designkit/OrvaneFocusRing.h"
#include "views/editor/EditorState.h"
#include "views/editor/EditorView.h"
#include "views/editor/InspectorView.h"
#include "views/editor/ProjectDocument.h"
#include "views/editor/TimelineView.h"

namespace vistrel::views {
namespace {

bool waitUntilTrue(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

void xdotool(const std::string& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Counts the key releases the application receives, once each however far the event travels
// up the widgets, so a test waits for its own input to arrive instead of for a time.
class KeyReleaseCounter : public QObject {
public:
    int count(int key) const {
        int n = 0;
        for (const auto& seen : seen_) n += seen.first == key;
        return n;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) seen_.insert({key->key(), key->timestamp()});
        }
        return false;
    }

private:
    std::set<std::pair<int, quint64>> seen_;
};

QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return QStringLiteral("(none)");
    return QString::fromLatin1(focus->metaObject()->className()) + QStringLiteral(" ") + focus->accessibleName();
}

// Counts releases of the left button that reach one widget.
class ClickCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) ++count;
        return false;
    }
};

// An editor window over a one-minute project with one zoom region, and camera keyframes at
// `keyframeTimes`.
std::unique_ptr<EditorView> openEditor(const test::TempDir& folder,
                                       const std::vector<double>& keyframeTimes = {}) {
    OrvaneProject project;
    project.name = "Keys";
    project.clips.push_back(VideoClip::screenRecording("Screen Recording", std::nullopt, 60));
    ZoomRegion region;
    region.startTime = 10;
    region.endTime = 20;
    region.zoomLevel = 2;
    project.zoomRegions = {region};
    for (double time : keyframeTimes) {
        CameraKeyframe keyframe;
        keyframe.time = time;
        project.cameraKeyframes.push_back(keyframe);
    }
    const auto file = folder / "Keys.vistrel";
    saveProjectFile(project, file);
    return std::make_unique<EditorView>(ProjectDocument::open(file).release(), &CaptureEngine::shared());
}

void showActive(QWidget& window) {
    window.setGeometry(20, 20, 1200, 860);
    window.show();
    window.activateWindow();
}

void click(const std::string& display, const QPoint& at) {
    xdotool(display,
            "mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
}

TEST(EditorKeyboardX11Test, SpaceAndReturnPressNoButtonAfterAClick) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    designkit::applyOrvaneApplicationStyle(*qApp);

    test::TempDir folder;
    auto editor = openEditor(folder);
    int sheets = 0;
    editor->presentFeedbackSheet = [&](QWidget*, std::function<void()> done) {
        ++sheets;
        done();
    };
    // Every press of any button of the window.
    int pressed = 0;
    QString lastPressed;
    for (auto* button : editor->findChildren<QAbstractButton*>())
        QObject::connect(button, &QAbstractButton::clicked, editor.get(), [&, button] {
            ++pressed;
            lastPressed = button->accessibleName();
        });
    showActive(*editor);
    ASSERT_TRUE(waitUntilTrue([&] { return editor->isActiveWindow(); }));
    // A new window's keyboard focus is on no button.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr)
        << focusName().toStdString();

    KeyReleaseCounter keys;
    qApp->installEventFilter(&keys);
    ClickCounter timelineClicks;
    TimelineView* timeline = editor->timeline();
    timeline->installEventFilter(&timelineClicks);
    // An empty place of the timeline: the screen lane after the region, well inside the window.
    const QPoint empty = timeline->mapToGlobal(QPoint(timeline->width() - 80, timeline->height() / 2));
    xdotool(*display,
            "mousemove --sync " + std::to_string(empty.x()) + " " + std::to_string(empty.y()) + " click 1");
    ASSERT_TRUE(waitUntilTrue([&] { return timelineClicks.count == 1; }));
    xdotool(*display, "key space Return");
    ASSERT_TRUE(
        waitUntilTrue([&] { return keys.count(Qt::Key_Space) == 1 && keys.count(Qt::Key_Return) == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheets, 0) << "Space opened the feedback sheet";
    EXPECT_EQ(pressed, 0) << lastPressed.toStdString() << ", the keyboard on " << focusName().toStdString();
    EXPECT_FALSE(editor->state()->showFeedbackSheet());
    EXPECT_FALSE(editor->state()->isPlaying());
    EXPECT_FALSE(editor->document()->isModified());

    // A click on a button presses it once; the keyboard does not stay with it.
    QAbstractButton* zoomIn = nullptr;
    for (auto* button : editor->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Zoom In")) zoomIn = button;
    ASSERT_NE(zoomIn, nullptr);
    const QPoint at = zoomIn->mapToGlobal(zoomIn->rect().center());
    xdotool(*display,
            "mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    ASSERT_TRUE(waitUntilTrue([&] { return pressed == 1; }));
    EXPECT_EQ(editor->state()->zoomLevel(), 1.25);
    xdotool(*display, "key space Return");
    ASSERT_TRUE(
        waitUntilTrue([&] { return keys.count(Qt::Key_Space) == 2 && keys.count(Qt::Key_Return) == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed, 1) << lastPressed.toStdString() << ", the keyboard on " << focusName().toStdString();
    EXPECT_EQ(editor->state()->zoomLevel(), 1.25);

    // Tab still walks to the buttons, and Space presses the one it reached.
    xdotool(*display, "key Tab");
    ASSERT_TRUE(waitUntilTrue([&] { return keys.count(Qt::Key_Tab) == 1; }));
    auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr) << focusName().toStdString();
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("Send Feedback…"));
    xdotool(*display, "key space");
    ASSERT_TRUE(waitUntilTrue([&] { return sheets == 1; }));
    qApp->removeEventFilter(&keys);
}

// Twelve Tabs, each drawing the ring around the control it reached (the pixels round it change);
// a click takes the ring away, and a clicked button shows none.
TEST(EditorKeyboardX11Test, TabDrawsARingAroundTheFocusedControlAndAClickTakesItAway) {
    const auto display = test::xDisplay();
    if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    designkit::applyOrvaneApplicationStyle(*qApp);
    test::TempDir folder;
    auto editor = openEditor(folder);
    showActive(*editor);
    ASSERT_TRUE(waitUntilTrue([&] { return editor->isActiveWindow(); }));
    // Away from every button, so that no hover look or tooltip changes a pixel round them.
    TimelineView* timeline = editor->timeline();
    const QPoint empty = timeline->mapToGlobal(QPoint(timeline->width() - 80, timeline->height() / 2));
    xdotool(*display, "mousemove --sync " + std::to_string(empty.x()) + " " + std::to_string(empty.y()));
    QCoreApplication::processEvents();
    const QImage before = editor->grab().toImage();

    KeyReleaseCounter keys;
    qApp->installEventFilter(&keys);
    std::set<QWidget*> ringed;
    QWidget* last = nullptr;
    for (int tab = 1; tab <= 12; ++tab) {
        xdotool(*display, "key Tab");
        ASSERT_TRUE(waitUntilTrue([&] { return keys.count(Qt::Key_Tab) == tab; }));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_TRUE(waitUntilTrue([&] { return designkit::showsFocusRing(focus); }))
            << "Tab " << tab << ": no ring on " << focusName().toStdString();
        const QImage focused = editor->grab().toImage();
        const QRect frame = test::frameInWindow(*focus);
        EXPECT_GT(test::changedBandPixels(before, focused, frame), 0) << "Tab " << tab;
        EXPECT_GE(test::ringColouredPixels(focused, frame), frame.height()) << focusName().toStdString();
        ringed.insert(focus);
        last = focus;
    }
    EXPECT_GE(ringed.size(), 6u) << "Tab walks from control to control";

    // A click on the timeline: the window holds the keyboard again, no ring is left.
    click(*display, empty);
    ASSERT_TRUE(waitUntilTrue([&] { return !designkit::showsFocusRing(last); }));
    EXPECT_EQ(test::changedBandPixels(before, editor->grab().toImage(), test::frameInWindow(*last)), 0);

    // A clicked button is pressed and shows no ring.
    QAbstractButton* zoomIn = nullptr;
    for (auto* button : editor->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Zoom In")) zoomIn = button;
    ASSERT_NE(zoomIn, nullptr);
    click(*display, zoomIn->mapToGlobal(zoomIn->rect().center()));
    ASSERT_TRUE(waitUntilTrue([&] { return editor->state()->zoomLevel() == 1.25; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(designkit::showsFocusRing(zoomIn));
    EXPECT_NE(QApplication::focusWidget(), zoomIn);
    EXPECT_EQ(test::ringColouredPixels(editor->grab().toImage(), test::frameInWindow(*zoomIn)), 0);
    qApp->removeEventFilter(&keys);
}

// The keyboard of the test X server, one key at a time: each press is sent and its release
// awaited, so the next step sees what the key did.
class Keyboard {
public:
    explicit Keyboard(std::string display) : display_(std::move(display)) {
        qApp->installEventFilter(&keys_);
    }
    ~Keyboard() { qApp->removeEventFilter(&keys_); }

    // `name` is xdotool's key name, `key` Qt's.
    bool press(const std::string& name, int key) {
        const int before = keys_.count(key);
        xdotool(display_, "key " + name);
        return waitUntilTrue([&] { return keys_.count(key) > before; });
    }
    bool tab() { return press("Tab", Qt::Key_Tab); }
    // Tabs until the control named `name` has the keyboard (at most one round of the window).
    bool tabTo(const QString& name) {
        for (int i = 0; i < 60; ++i) {
            if (!tab()) return false;
            if (QWidget* focus = QApplication::focusWidget(); focus && focus->accessibleName() == name)
                return true;
        }
        return false;
    }

private:
    std::string display_;
    KeyReleaseCounter keys_;
};

// The editor over a project with two camera keyframes, both panels open, shown and active; and
// the test server's keyboard.
class EditorKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto display = test::xDisplay();
        if (!display || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test X server";
        designkit::applyOrvaneApplicationStyle(*qApp);
        editor = openEditor(folder, {5, 15});
        editor->state()->togglePanel(EditorPanel::diagnostics);
        showActive(*editor);
        ASSERT_TRUE(waitUntilTrue([&] { return editor->isActiveWindow(); }));
        keyboard.emplace(*display);
    }

    test::TempDir folder;
    std::unique_ptr<EditorView> editor;
    std::optional<Keyboard> keyboard;
};

// The ring is drawn all round the control: at least its perimeter in the ring's colour.
int ringPixels(EditorView& editor, const QWidget& control) {
    return test::ringColouredPixels(editor.grab().toImage(), test::frameInWindow(control));
}

// One round of Tab reaches every control that acts, in the order they stand, each with the ring
// round it: the panel toggles, the panels' close buttons and the keyframe chips (between the
// buttons that add a region and a keyframe) too; the automatic-zoom read-outs, which change
// nothing, are passed by.
TEST_F(EditorKeysTest, TabReachesEveryControlThatActsInTheOrderTheyStand) {
    QStringList walked;
    QWidget* first = nullptr;
    for (int tab = 1; tab <= 60; ++tab) {
        ASSERT_TRUE(keyboard->tab());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (focus == first) break;
        if (!first) first = focus;
        walked << focus->accessibleName();
        ASSERT_TRUE(waitUntilTrue([&] { return designkit::showsFocusRing(focus); }))
            << "no ring on " << focusName().toStdString();
        EXPECT_GE(ringPixels(*editor, *focus), focus->width() + focus->height()) << focusName().toStdString();
    }
    for (const char* name : {"Inspector", "Diagnostics", "Close Inspector", "Close Diagnostics",
                             "Select Keyframe 1", "Select Keyframe 2"})
        EXPECT_TRUE(walked.contains(QString::fromLatin1(name)))
            << name << " is not reached: " << walked.join(", ").toStdString();
    for (const char* name : {"Zoom Level", "Duration"})
        EXPECT_FALSE(walked.contains(QString::fromLatin1(name))) << name << " is a read-out";
    const auto at = [&](const char* name) { return walked.indexOf(QString::fromLatin1(name)); };
    EXPECT_LT(at("Export"), at("Inspector"));
    EXPECT_LT(at("Inspector"), at("Diagnostics"));
    EXPECT_LT(at("Close Inspector"), at("Inspector Tabs"));
    EXPECT_LT(at("Add Zoom Region"), at("Select Keyframe 1"));
    EXPECT_LT(at("Select Keyframe 1"), at("Select Keyframe 2"));
    EXPECT_LT(at("Select Keyframe 2"), at("Add Keyframe"));
}

// Keys act on what Tab reached, and the keyboard stays where the user works: a keyframe chip
// shows its keyframe and the keyboard goes to the keyframe's editor, its close button back to
// the overview; the region's easing menu shows the ring and Up and End choose its curves; a
// panel's close button hands the keyboard to the panel's toggle, which opens it again.
TEST_F(EditorKeysTest, KeysActOnTheControlTabReachedAndTheKeyboardStaysInTheInspector) {
    const auto focusIs = [&](const char* name) {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->accessibleName() == QString::fromLatin1(name) &&
               designkit::showsFocusRing(focus);
    };

    ASSERT_TRUE(keyboard->tabTo(QStringLiteral("Select Keyframe 2"))) << focusName().toStdString();
    ASSERT_TRUE(keyboard->press("space", Qt::Key_Space));
    EXPECT_EQ(editor->state()->selectedKeyframeIndex(), 1);
    EXPECT_EQ(editor->inspector()->zoomSection(), QStringLiteral("keyframe"));
    EXPECT_TRUE(waitUntilTrue([&] { return focusIs("Close Keyframe"); })) << focusName().toStdString();
    ASSERT_TRUE(keyboard->press("space", Qt::Key_Space));
    EXPECT_EQ(editor->inspector()->zoomSection(), QStringLiteral("overview"));
    EXPECT_TRUE(waitUntilTrue([&] { return focusIs("Add Zoom Region"); })) << focusName().toStdString();

    // Space on "Add Zoom Region": the new region's editor, the keyboard on its first control.
    ASSERT_TRUE(keyboard->press("space", Qt::Key_Space));
    ASSERT_EQ(editor->document()->project().zoomRegions.size(), 2u);
    EXPECT_EQ(editor->inspector()->zoomSection(), QStringLiteral("region"));
    EXPECT_TRUE(waitUntilTrue([&] { return focusIs("Delete Zoom Region"); })) << focusName().toStdString();
    const auto selectedRegion = [&] {
        for (const ZoomRegion& region : editor->document()->project().zoomRegions)
            if (region.id == editor->state()->selectedZoomRegionId()) return region;
        return ZoomRegion{};
    };
    const std::vector<ZoomRegion> before = editor->document()->project().zoomRegions;

    ASSERT_TRUE(keyboard->tabTo(QStringLiteral("Easing"))) << focusName().toStdString();
    QWidget* easing = QApplication::focusWidget();
    ASSERT_TRUE(waitUntilTrue([&] { return designkit::showsFocusRing(easing); }));
    EXPECT_GE(ringPixels(*editor, *easing), easing->width() + easing->height());
    ASSERT_TRUE(keyboard->press("Up", Qt::Key_Up));
    EXPECT_EQ(selectedRegion().easing, EasingCurve::easeOut);
    ASSERT_TRUE(keyboard->press("End", Qt::Key_End));
    EXPECT_EQ(selectedRegion().easing, EasingCurve::spring);
    EXPECT_EQ(qobject_cast<QComboBox*>(easing)->currentText(), QStringLiteral("Spring"));
    EXPECT_EQ(QApplication::focusWidget(), easing);
    // Only that region's easing changed.
    const std::vector<ZoomRegion>& after = editor->document()->project().zoomRegions;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].easing, after[i].id == editor->state()->selectedZoomRegionId()
                                       ? EasingCurve::spring
                                       : before[i].easing);
    }

    // The diagnostics panel closed from its own button, opened again from its toggle.
    ASSERT_TRUE(keyboard->tabTo(QStringLiteral("Close Diagnostics"))) << focusName().toStdString();
    ASSERT_TRUE(keyboard->press("space", Qt::Key_Space));
    EXPECT_FALSE(editor->state()->isPanelActive(EditorPanel::diagnostics));
    EXPECT_TRUE(waitUntilTrue([&] { return focusIs("Diagnostics"); })) << focusName().toStdString();
    ASSERT_TRUE(keyboard->press("space", Qt::Key_Space));
    EXPECT_TRUE(editor->state()->isPanelActive(EditorPanel::diagnostics));
    EXPECT_TRUE(focusIs("Diagnostics"));
}

}  // namespace
}  // namespace vistrel::views
