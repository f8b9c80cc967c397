// Where the application's windows first appear: the real application on X servers of the test's
// own, with and without a window manager (openbox, with a panel along the bottom), at 1× and 2×
// (QT_SCALE_FACTOR, and Xft.dpi as a desktop set to 2× writes it), on a large and a small screen.
// Each window opens centred on the available area of the bar's screen and no larger than it, so
// the always-on-top bar never covers a window's top on a screen with room, and no part of a
// window (the export buttons at the bottom of the export window) lies off the screen.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/editor/OrvaneProject.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

struct PlacementCase {
    const char* name;
    test::PrivateDisplay::Options display;
    const char* scaleFactor;  // QT_SCALE_FACTOR, or null
};

std::ostream& operator<<(std::ostream& out, const PlacementCase& c) { return out << c.name; }

using test::describe;

class WindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

// A window (with the window manager's frame, if any) centred on the area and within it, along
// each axis on which its least size fits; along one on which it does not, it starts where the
// area starts. The centre may lie off by the frame (placed before the window manager has told
// its size) and by the device pixel that 2× leaves.
void expectCentredInside(const char* what, const test::RunningApp& app, const QString& window,
                         const QRect& area) {
    const std::optional<QRect> inner = app.geometry(window), frame = app.frameGeometry(window);
    ASSERT_TRUE(inner && frame) << what;
    const auto expectAlong = [&](const char* axis, int start, int length, int areaStart, int areaLength,
                                 int frameExtra) {
        const int before = start - areaStart, after = areaStart + areaLength - (start + length);
        if (length > areaLength) {
            EXPECT_LE(std::abs(before), 2)
                << what << " (" << axis << ", larger than the area): " << describe(frame) << " in "
                << describe(area);
            return;
        }
        EXPECT_GE(std::min(before, after), -2)
            << what << " (" << axis << "): " << describe(frame) << " in " << describe(area);
        EXPECT_LE(std::abs(before - after), 2 + frameExtra)
            << what << " (" << axis << "): " << describe(frame) << " in " << describe(area);
    };
    expectAlong("across", frame->x(), frame->width(), area.x(), area.width(),
                frame->width() - inner->width());
    expectAlong("down", frame->y(), frame->height(), area.y(), area.height(),
                frame->height() - inner->height());
}

TEST_P(WindowPlacement, EachWindowOpensCentredOnTheAvailableAreaAndNoLargerThanIt) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const PlacementCase& c = GetParam();
    test::PrivateDisplay display(c.display);
    ASSERT_FALSE(display.name().empty()) << display.error();

    // One recording in the recordings folder (the export window selects it) and a project.
    test::TempDir home;
    const auto recording = home / "Recordings" / "Recording_2025-03-01T09-15-27Z";
    std::filesystem::create_directories(recording);
    test::media::makeMovie(recording / "screen.mov", {});
    test::writeAppSetting(home.path(), "OrvaneVistrel.SaveLocation",
                          QString::fromStdString((home / "Recordings").string()));
    OrvaneProject project;
    project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 12));
    const auto document = home / "Placed.vistrel";
    saveProjectFile(project, document);

    QProcessEnvironment extra;
    if (c.scaleFactor) extra.insert("QT_SCALE_FACTOR", c.scaleFactor);
    test::RunningApp app(display.name(), home.path(), {QString::fromStdString(document.string())}, extra);
    ASSERT_TRUE(app.started());
    const QRect area(0, 0, c.display.width,
                     c.display.height - (c.display.windowManager ? c.display.bottomPanelHeight : 0));

    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const QString editor = app.waitForWindow("Placed");
    ASSERT_FALSE(editor.isEmpty()) << app.output().toStdString();
    expectCentredInside("the editor window", app, editor, area);

    // The export window: Export Video… (Ctrl+E) once the bar knows of the recording.
    QString exportWindow;
    QElapsedTimer clock;
    clock.start();
    while (exportWindow.isEmpty() && clock.elapsed() < 30000) {
        app.key(bar, "ctrl+e");
        exportWindow = app.waitForWindow("Export to Final Cut Pro", 1000);
    }
    ASSERT_FALSE(exportWindow.isEmpty()) << app.output().toStdString();
    expectCentredInside("the export window", app, exportWindow, area);
    // Its export buttons, along its bottom, are on the screen on every desktop.
    EXPECT_LE(app.frameGeometry(exportWindow)->height(), area.height())
        << describe(app.geometry(exportWindow));

    app.key(bar, "ctrl+comma");
    const QString settings = app.waitForWindow("Settings");
    ASSERT_FALSE(settings.isEmpty()) << app.output().toStdString();
    expectCentredInside("the settings window", app, settings, area);

    // On a screen with room for it, a window of the default size lies clear of the bar.
    const std::optional<QRect> barGeometry = app.geometry(bar);
    ASSERT_TRUE(barGeometry.has_value());
    if (!c.scaleFactor && !c.display.xftDpi && c.display.height >= 1000) {
        EXPECT_FALSE(app.geometry(exportWindow)->intersects(barGeometry->adjusted(20, 12, -20, -28)))
            << describe(app.geometry(exportWindow)) << " under the bar " << describe(barGeometry);
    }
}

test::PrivateDisplay::Options screen(int width, int height, bool windowManager,
                                     std::optional<int> xftDpi = {}) {
    test::PrivateDisplay::Options options;
    options.width = width;
    options.height = height;
    options.windowManager = windowManager;
    options.bottomPanelHeight = windowManager ? 40 : 0;
    options.xftDpi = xftDpi;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowPlacement,
    ::testing::Values(PlacementCase{"WithoutWindowManager", screen(1920, 1080, false), nullptr},
                      PlacementCase{"OpenboxWithPanel", screen(1920, 1080, true), nullptr},
                      PlacementCase{"OpenboxScaledTwice", screen(1920, 1080, true), "2"},
                      PlacementCase{"OpenboxXftDpi192", screen(1920, 1080, true, 192), nullptr},
                      PlacementCase{"SmallScreenWithoutWindowManager", screen(1024, 600, false), nullptr},
                      PlacementCase{"SmallScreenOpenboxScaledTwice", screen(1366, 768, true), "2"}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel
