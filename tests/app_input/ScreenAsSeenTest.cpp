// Our windows on screen as they painted themselves: the real application on an X server of the
// test's own with openbox, once without and once with a compositing manager, on a desktop of
// one colour. Before, during and after a recording made from the bar, the screen (a plain read
// of the root window) shows each window exactly as it painted itself, in its shape and in its
// place in the stacking order, the desktop everywhere else — around the bar's rounded face too —
// and `xwd -root`, which reads windows of another colormap or visual out of the windows
// themselves, reads the same screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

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
constexpr std::uint32_t kDesktopColour = 0x4a6078;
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
    // `translucent` windows, whose translucency the user sets).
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

    // A window of the application titled `title` whose geometry meets `condition`.
    QString waitForWindowWhere(test::RunningApp& app, const QString& title,
                               const std::function<bool(const QRect&)>& condition) {
        QElapsedTimer clock;
        clock.start();
        do {
            for (const QString& window : app.windowsTitled(title)) {
                const auto g = app.geometry(window);
                if (g && condition(*g)) return window;
            }
            QThread::msleep(20);
        } while (clock.elapsed() < kLookLimitMs && app.started());
        return {};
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

    // Before a recording: the toolbar, its settings popover, the Settings window.
    expectScreenAsPainted(screen, "the toolbar");
    expectClearCorners(screen, *toolbar);
    const auto openSettingsPopover = [&] {
        app.click(settingsButton);
        return waitForWindowWhere(app, "OrvaneVistrel", aPopover);
    };
    const auto closePopover = [&](const QString& popover) {
        app.xdotool({"key", "Escape"});  // the popover holds the keyboard
        return app.waitForWindowGone(popover);
    };
    QString popover = openSettingsPopover();
    ASSERT_FALSE(popover.isEmpty()) << "no settings popover";
    expectScreenAsPainted(screen, "the settings popover");
    ASSERT_TRUE(closePopover(popover));
    app.key(bar, "ctrl+comma");
    const QString settings = app.waitForWindow("Settings");
    ASSERT_FALSE(settings.isEmpty());
    expectScreenAsPainted(screen, "the Settings window before a recording");

    // During one: the recording bar and the question asked when the bar is closed.
    app.click(record);
    const auto narrow = [&](const QRect& g) { return g.width() < toolbar->width(); };
    const std::optional<QRect> recordingBar = app.waitForGeometry(bar, narrow);
    ASSERT_TRUE(recordingBar && narrow(*recordingBar)) << "no recording bar\n" << app.output().toStdString();
    expectScreenAsPainted(screen, "the recording bar");
    expectClearCorners(screen, *recordingBar);
    app.key(bar, "alt+F4");
    const QString question = app.waitForWindow("Recording in Progress");
    ASSERT_FALSE(question.isEmpty()) << app.output().toStdString();
    expectScreenAsPainted(screen, "the question while recording");
    app.key(question, "Escape");
    ASSERT_TRUE(app.waitForWindowGone(question));

    // After it: the export window (never above the bar), the toolbar, a popover, the Settings
    // window, and the alert of a recording that cannot start.
    app.key(bar, "ctrl+period");
    const QString exporter = app.waitForWindow("Export to Final Cut Pro");
    ASSERT_FALSE(exporter.isEmpty()) << app.output().toStdString();
    ASSERT_EQ(app.waitForGeometry(bar, placed), toolbar);
    expectScreenAsPainted(screen, "after the recording", {exporter.toUInt()});
    EXPECT_TRUE(screen.isAbove(bar.toUInt(), exporter.toUInt())) << "the export window lies over the bar";
    popover = openSettingsPopover();
    ASSERT_FALSE(popover.isEmpty()) << "no settings popover";
    expectScreenAsPainted(screen, "the settings popover after the recording", {exporter.toUInt()});
    ASSERT_TRUE(closePopover(popover));
    app.key(bar, "ctrl+comma");
    expectScreenAsPainted(screen, "the Settings window after the recording", {exporter.toUInt()});

    // The recordings folder turned into a file: the next recording fails.
    std::filesystem::rename(recordings, home / "Recordings moved");
    std::ofstream(recordings) << "not a folder";
    app.click(record);
    ASSERT_FALSE(app.waitForWindow("Recording Error").isEmpty()) << app.output().toStdString();
    expectScreenAsPainted(screen, "the recording error", {exporter.toUInt()});
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenAsSeenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OpenboxWithCompositingManager")
                                               : std::string("Openbox");
                         });

}  // namespace
}  // namespace vistrel
