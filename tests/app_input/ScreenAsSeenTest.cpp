// Our windows on screen as they painted themselves: the real application on an X server of the
// test's own with openbox, once without and once with a compositing manager, on a desktop of
// one colour. Before, during and after a recording made from the bar, the screen (a plain read
// of the root window) shows each window exactly as it painted itself, in its shape and in its
// place in the stacking order, the desktop everywhere else — around the bar's rounded face too —
// and `xwd -root`, which reads windows of another colormap or visual out of the windows
// themselves, reads the same screen. Under compositing managers that draw shadows (`xcompmgr -c`,
// `picom -c -f`), also one that starts or stops while the bar shows, the bar, its popover, a
// tooltip, the webcam preview (of the generated camera) and the recording bar have no
// shadow or dark box around them or through their cut-away margins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QThread>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "ScreenAsSeen.h"
#include "TempDir.h"
#include "TestEnvironment.h"

namespace vistrel {
namespace {

using test::describe;

using test::bar::kButtonsBelowFaceTop;
using test::bar::kFaceTop;
using test::bar::kRecordFromRight;
using test::bar::kSettingsFromRight;
using test::kDesktopColour;
constexpr int kLookLimitMs = 30000;

// Looks at the screen again and again until `look` finds nothing wrong (the windows and the
// compositing manager paint in their own time); what it found last, empty when nothing.
std::string lookUntilRight(const std::function<std::string()>& look) {
    QElapsedTimer clock;
    clock.start();
    std::string found;
    while (!(found = look()).empty() && clock.elapsed() < kLookLimitMs) QThread::msleep(20);
    return found;
}

class ScreenAsSeenTest : public ::testing::TestWithParam<bool> {
protected:
    // The screen shows every window as it painted itself, and xwd reads the same (but for the
    // `translucent` windows, with an alpha channel under a compositing manager).
    void expectScreenAsPainted(const test::ScreenAsSeen& screen, const std::string& moment,
                               const std::vector<std::uint32_t>& translucent = {}) {
        SCOPED_TRACE(moment);
        EXPECT_EQ(lookUntilRight([&] { return screen.screenAgainstWindows(); }), "");
        EXPECT_EQ(lookUntilRight([&] { return screen.xwdAgainstScreen(translucent); }), "");
    }

    // The desktop shows at the corners of the bar's window, around its rounded face.
    void expectClearCorners(const test::ScreenAsSeen& screen, const QRect& bar) {
        for (const QPoint corner : {bar.topLeft() + QPoint(2, 2), bar.topRight() + QPoint(-2, 2),
                                    bar.bottomLeft() + QPoint(2, -2), bar.bottomRight() + QPoint(-2, -2)}) {
            EXPECT_EQ(screen.pixel(corner.x(), corner.y()), screen.desktop())
                << "at " << corner.x() << "," << corner.y() << " of the bar " << describe(bar);
        }
    }

};

TEST_P(ScreenAsSeenTest, BeforeDuringAndAfterARecordingTheScreenShowsEachWindowAsItPaintedItself) {
    const bool compositing = GetParam();
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options options;
    options.width = 1280;
    options.height = 800;
    options.windowManager = true;
    options.compositingManager = compositing;
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::ScreenAsSeen screen(display.name(), compositing);
    ASSERT_TRUE(screen.connected());
    screen.paintDesktop(kDesktopColour);

    test::TempDir home;
    const std::filesystem::path recordings = home / "Recordings";
    test::RunningApp app(display.name(), home.path(), {}, test::recordingHome(home.path(), *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto placed = [&](const QRect& g) { return test::bar::placed(g, options.width); };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, placed);
    ASSERT_TRUE(toolbar && placed(*toolbar)) << describe(toolbar);
    const int buttonsY = kFaceTop + kButtonsBelowFaceTop;
    const QPoint record(toolbar->right() + 1 - kRecordFromRight, buttonsY);
    const QPoint settingsButton(toolbar->right() + 1 - kSettingsFromRight, buttonsY);
    // A popover (260 points wide) opens below the bar; a tooltip there is narrower.
    const auto aPopover = [&](const QRect& g) { return g.top() > kFaceTop && g.width() >= 260; };

    // Under a compositing manager the bar and its popovers have an alpha channel (so that no
    // shadow is drawn around them), which xwd reads raw, as it reads the export window.
    const auto withAlpha = [&](std::vector<std::uint32_t> windows) {
        return compositing ? windows : std::vector<std::uint32_t>{};
    };

    // Before a recording: the toolbar, its settings popover, the Settings window.
    expectScreenAsPainted(screen, "the toolbar", withAlpha({bar.toUInt()}));
    expectClearCorners(screen, *toolbar);
    const auto openSettingsPopover = [&] {
        app.click(settingsButton);
        return app.waitForWindowWhere("OrvaneVistrel", aPopover);
    };
    const auto closePopover = [&](const QString& popover) {
        app.xdotool({"key", "Escape"});  // the popover holds the keyboard
        return app.waitForWindowGone(popover);
    };
    QString popover = openSettingsPopover();
    ASSERT_FALSE(popover.isEmpty()) << "no settings popover";
    expectScreenAsPainted(screen, "the settings popover", withAlpha({bar.toUInt(), popover.toUInt()}));
    ASSERT_TRUE(closePopover(popover));
    app.key(bar, "ctrl+comma");
    const QString settings = app.waitForWindow("Settings");
    ASSERT_FALSE(settings.isEmpty());
    expectScreenAsPainted(screen, "the Settings window before a recording", withAlpha({bar.toUInt()}));

    // During one: the recording bar and the question asked when the bar is closed.
    app.click(record);
    const auto narrow = [&](const QRect& g) { return g.width() < toolbar->width(); };
    const std::optional<QRect> recordingBar = app.waitForGeometry(bar, narrow);
    ASSERT_TRUE(recordingBar && narrow(*recordingBar)) << "no recording bar\n" << app.output().toStdString();
    expectScreenAsPainted(screen, "the recording bar", withAlpha({bar.toUInt()}));
    expectClearCorners(screen, *recordingBar);
    // No window manager closes the bar (it manages it not); asked to close all the same, it asks.
    app.askToClose(bar);
    const QString question = app.waitForWindow("Recording in Progress");
    ASSERT_FALSE(question.isEmpty()) << app.output().toStdString();
    expectScreenAsPainted(screen, "the question while recording", withAlpha({bar.toUInt()}));
    app.key(question, "Escape");
    ASSERT_TRUE(app.waitForWindowGone(question));

    // After it: the export window (never above the bar), the toolbar, a popover, the Settings
    // window, and the alert of a recording that cannot start.
    app.key(bar, "ctrl+period");
    const QString exporter = app.waitForWindow("Export to Final Cut Pro");
    ASSERT_FALSE(exporter.isEmpty()) << app.output().toStdString();
    ASSERT_EQ(app.waitForGeometry(bar, placed), toolbar);
    expectScreenAsPainted(screen, "after the recording", {exporter.toUInt(), bar.toUInt()});
    EXPECT_TRUE(screen.isAbove(bar.toUInt(), exporter.toUInt())) << "the export window lies over the bar";
    popover = openSettingsPopover();
    ASSERT_FALSE(popover.isEmpty()) << "no settings popover";
    expectScreenAsPainted(screen, "the settings popover after the recording",
                          {exporter.toUInt(), bar.toUInt(), popover.toUInt()});
    ASSERT_TRUE(closePopover(popover));
    app.key(bar, "ctrl+comma");
    expectScreenAsPainted(screen, "the Settings window after the recording", {exporter.toUInt(), bar.toUInt()});

    // The recordings folder turned into a file: the next recording fails.
    std::filesystem::rename(recordings, home / "Recordings moved");
    std::ofstream(recordings) << "not a folder";
    app.click(record);
    ASSERT_FALSE(app.waitForWindow("Recording Error").isEmpty()) << app.output().toStdString();
    expectScreenAsPainted(screen, "the recording error", {exporter.toUInt(), bar.toUInt()});
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenAsSeenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OpenboxWithCompositingManager")
                                               : std::string("Openbox");
                         });

const std::vector<std::string> kXcompmgrShadows = {"xcompmgr", "-c"};
const std::vector<std::string> kPicomShadowsFading = {"picom", "-c", "-f"};

// The application on openbox with the webcam preview on, on a desktop of one colour, its windows
// found as a user sees them.
class ShadowlessWindows : public ::testing::Test {
protected:
    void start(const std::optional<std::vector<std::string>>& manager) {
        pulse_ = test::pulseServer();
        if (!test::xDisplay() || !pulse_) GTEST_SKIP() << "needs the test environment (scripts/test)";
        test::PrivateDisplay::Options options;
        options.width = kWidth;
        options.height = 800;
        options.windowManager = true;
        options.compositingManager = manager.has_value();
        if (manager) options.compositingCommand = *manager;
        display_ = std::make_unique<test::PrivateDisplay>(options);
        ASSERT_FALSE(display_->name().empty()) << display_->error();
        screen_ = std::make_unique<test::ScreenAsSeen>(display_->name(), manager.has_value());
        ASSERT_TRUE(screen_->connected());
        screen_->paintDesktop(kDesktopColour);
        test::writeAppSetting(home_.path(), "OrvaneVistrel.showWebcam", true);
        QProcessEnvironment extra = test::recordingHome(home_.path(), *pulse_);
        extra.insert("VISTREL_GENERATED_CAMERA", "1");  // this machine has no camera
        app_ = std::make_unique<test::RunningApp>(display_->name(), home_.path(), QStringList{}, extra);
        ASSERT_TRUE(app_->started());
        bar_ = app_->waitForWindow("Record");
        ASSERT_FALSE(bar_.isEmpty()) << app_->output().toStdString();
        // The preview shows once the cameras are listed, and the camera's caption (its name) with it.
        ASSERT_FALSE(app_->waitForWindow("Webcam Preview").isEmpty()) << app_->output().toStdString();
        toolbar_ = app_->waitForGeometry(bar_, [](const QRect& g) { return test::bar::placed(g, kWidth); });
        ASSERT_TRUE(toolbar_ && test::bar::placed(*toolbar_, kWidth)) << describe(toolbar_);
    }

    // The screen shows every window as it painted itself (an alpha channel blended over what
    // lies under it), the desktop everywhere else: no shadow anywhere.
    // `popoverBelow`: a popover hangs from the face over the bottom of the bar's window.
    void expectNoShadow(const std::string& moment, bool popoverBelow = false) {
        SCOPED_TRACE(moment);
        EXPECT_EQ(lookUntilRight([&] { return screen_->screenAgainstWindows(); }), "");
        for (const QString& window : app_->windowsTitled("Record")) bar_ = window;  // made anew meanwhile
        const std::optional<QRect> g = app_->geometry(bar_);
        ASSERT_TRUE(g);
        std::vector<QPoint> corners = {g->topLeft() + QPoint(2, 2), g->topRight() + QPoint(-2, 2)};
        if (!popoverBelow) corners.insert(corners.end(), {g->bottomLeft() + QPoint(2, -2), g->bottomRight() + QPoint(-2, -2)});
        for (const QPoint corner : corners)
            EXPECT_EQ(screen_->pixel(corner.x(), corner.y()), screen_->desktop())
                << "at " << corner.x() << "," << corner.y() << " of the bar " << describe(g);
    }

    // The windows the bar shows on its own, one after the other: the toolbar with the preview,
    // a tooltip, the settings popover, the recording bar.
    void expectNoShadowAroundEachWindow() {
        expectNoShadow("the toolbar and the webcam preview");
        const QPoint record = test::bar::recordButton(*toolbar_);
        app_->xdotool({"mousemove", QString::number(record.x()), QString::number(record.y())});
        const QString pill = app_->waitForWindowWhere("OrvaneVistrel", [&](const QRect& g) {
            return g.top() > toolbar_->top() + test::bar::kRoomTop && g.width() < 260;
        });
        EXPECT_FALSE(pill.isEmpty()) << "no tooltip";
        expectNoShadow("the tooltip of Record");
        app_->click(test::bar::settingsButton(*toolbar_));
        const QString popover = app_->waitForWindowWhere(
            "OrvaneVistrel", [&](const QRect& g) { return g.top() > test::bar::kFaceTop && g.width() >= 260; });
        ASSERT_FALSE(popover.isEmpty()) << "no settings popover";
        expectNoShadow("the settings popover", true);
        app_->xdotool({"key", "Escape"});
        ASSERT_TRUE(app_->waitForWindowGone(popover));
    }

    static constexpr int kWidth = 1280;
    std::optional<std::string> pulse_;
    std::unique_ptr<test::PrivateDisplay> display_;
    std::unique_ptr<test::ScreenAsSeen> screen_;
    test::TempDir home_;
    std::unique_ptr<test::RunningApp> app_;
    QString bar_;
    std::optional<QRect> toolbar_;
};

TEST_F(ShadowlessWindows, UnderXcompmgrWithShadowsNoWindowOfOursHasABoxAroundIt) {
    start(kXcompmgrShadows);
    if (HasFatalFailure() || IsSkipped()) return;
    expectNoShadowAroundEachWindow();
    app_->click(test::bar::recordButton(*toolbar_));
    ASSERT_TRUE(app_->waitForGeometry(bar_, [&](const QRect& g) { return g.width() < toolbar_->width(); }));
    expectNoShadow("the recording bar");
}

TEST_F(ShadowlessWindows, UnderPicomWithShadowsAndFadingNoWindowOfOursHasAShadow) {
    start(kPicomShadowsFading);
    if (HasFatalFailure() || IsSkipped()) return;
    expectNoShadowAroundEachWindow();
    app_->click(test::bar::recordButton(*toolbar_));
    ASSERT_TRUE(app_->waitForGeometry(bar_, [&](const QRect& g) { return g.width() < toolbar_->width(); }));
    expectNoShadow("the recording bar");
}

// A compositing manager that starts or stops while the bar shows: the bar and the preview take
// the visual that shows them right (an alpha channel under a manager, the screen's own without),
// and the screen shows them as they painted themselves, also to `xwd -root` once none runs.
TEST_F(ShadowlessWindows, ACompositingManagerStartingOrStoppingWhileTheBarShowsLeavesNoShadow) {
    start(std::nullopt);
    if (HasFatalFailure() || IsSkipped()) return;
    const auto barDepth = [&](int depth) {
        QElapsedTimer clock;
        clock.start();
        do {
            for (const QString& window : app_->windowsTitled("Record"))
                if (app_->depth(window) == depth) return true;
            QThread::msleep(20);
        } while (clock.elapsed() < kLookLimitMs);
        return false;
    };
    expectNoShadow("without a compositing manager");
    EXPECT_EQ(lookUntilRight([&] { return screen_->xwdAgainstScreen(); }), "");
    for (const auto& manager : {kXcompmgrShadows, kPicomShadowsFading}) {
        SCOPED_TRACE(manager.front() + " started");
        ASSERT_TRUE(display_->startCompositingManager(manager)) << display_->error();
        screen_->setCompositing(true);
        EXPECT_TRUE(barDepth(32)) << "the bar has no alpha channel";
        expectNoShadowAroundEachWindow();
    }
    display_->stopCompositingManager();
    screen_->setCompositing(false);
    EXPECT_TRUE(barDepth(24)) << "the bar kept its alpha channel";
    expectNoShadowAroundEachWindow();
    EXPECT_EQ(lookUntilRight([&] { return screen_->xwdAgainstScreen(); }), "");
}

}  // namespace
}  // namespace vistrel
