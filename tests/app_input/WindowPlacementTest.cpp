// Where the application's windows first appear: the real application on X servers of the test's
// own, with and without a window manager (openbox, with a panel that reserves a strip along the
// bottom), at 1× and 2× (QT_SCALE_FACTOR, and Xft.dpi as a desktop set to 2× writes it), on large
// and small screens. Every window (the editor, the export and settings windows, the feedback
// sheet, an alert) opens whole on the available area with the window manager's frame (its title
// bar) and clear of the always-on-top recorder bar, below it; the main windows centred in the
// room below the bar. A screen too small for a window's content makes the window scroll it, never
// reach off the screen or under the bar.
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
    int scale;  // QT_SCALE_FACTOR (1: unset) or the Xft.dpi of the display over 96
};

std::ostream& operator<<(std::ostream& out, const PlacementCase& c) { return out << c.name; }

using test::describe;

class WindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

// The room new windows have: the area below the bar's window (its face and the room around it
// for the face's shadow).
QRect roomBelow(const QRect& area, int barBottom) {
    return QRect(area.left(), barBottom + 1, area.width(), area.bottom() - barBottom);
}

// A window with its frame lies whole on the area and below the bar's window.
void expectWholeAndClearOfTheBar(const char* what, const test::RunningApp& app, const QString& window,
                                 const QRect& area, int barBottom) {
    const std::optional<QRect> frame = app.frameGeometry(window);
    ASSERT_TRUE(frame) << what;
    EXPECT_TRUE(area.contains(*frame))
        << what << " " << describe(frame) << " off the area " << describe(area);
    EXPECT_GT(frame->top(), barBottom)
        << what << " " << describe(frame) << " under the bar, whose window ends at " << barBottom;
}

// A window (with its frame) centred in the room along each axis, within the device pixel that 2×
// leaves.
void expectCentredIn(const char* what, const test::RunningApp& app, const QString& window,
                     const QRect& room) {
    const std::optional<QRect> frame = app.frameGeometry(window);
    ASSERT_TRUE(frame) << what;
    const int left = frame->left() - room.left(), right = room.right() - frame->right();
    const int top = frame->top() - room.top(), bottom = room.bottom() - frame->bottom();
    EXPECT_LE(std::abs(left - right), 2) << what << " " << describe(frame) << " in " << describe(room);
    EXPECT_LE(std::abs(top - bottom), 2) << what << " " << describe(frame) << " in " << describe(room);
}

TEST_P(WindowPlacement, EveryWindowOpensWholeOnTheAvailableAreaBelowTheBar) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const PlacementCase& c = GetParam();
    test::PrivateDisplay display(c.display);
    ASSERT_FALSE(display.name().empty()) << display.error();

    // One recording in the recordings folder (the export window selects it), a project, and a
    // second "project" that cannot be read (its alert comes first).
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
    home.write("Broken.vistrel", "{");

    QProcessEnvironment extra;
    if (c.scale != 1 && !c.display.xftDpi) extra.insert("QT_SCALE_FACTOR", QString::number(c.scale));
    test::RunningApp app(display.name(), home.path(),
                         {QString::fromStdString(document.string()),
                          QString::fromStdString((home / "Broken.vistrel").string())},
                         extra);
    ASSERT_TRUE(app.started());
    const QRect area(0, 0, c.display.width,
                     c.display.height - (c.display.windowManager ? c.display.bottomPanelHeight : 0));

    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const std::optional<QRect> barWindow = app.geometry(bar);
    ASSERT_TRUE(barWindow);
    const int barBottom = barWindow->bottom();
    const QRect room = roomBelow(area, barBottom);

    const QString alert = app.waitForWindow("The document “Broken.vistrel” could not be opened.");
    ASSERT_FALSE(alert.isEmpty()) << app.output().toStdString();
    expectWholeAndClearOfTheBar("the alert", app, alert, area, barBottom);
    app.key(alert, "Return");
    ASSERT_TRUE(app.waitForWindowGone(alert));

    const QString editor = app.waitForWindow("Placed");
    ASSERT_FALSE(editor.isEmpty()) << app.output().toStdString();
    expectWholeAndClearOfTheBar("the editor window", app, editor, area, barBottom);
    expectCentredIn("the editor window", app, editor, room);

    // The export window: Export Video… (Ctrl+E) once the bar knows of the recording.
    QString exportWindow;
    QElapsedTimer clock;
    clock.start();
    while (exportWindow.isEmpty() && clock.elapsed() < 30000) {
        app.key(bar, "ctrl+e");
        exportWindow = app.waitForWindow("Export to Final Cut Pro", 1000);
    }
    ASSERT_FALSE(exportWindow.isEmpty()) << app.output().toStdString();
    expectWholeAndClearOfTheBar("the export window", app, exportWindow, area, barBottom);
    expectCentredIn("the export window", app, exportWindow, room);

    app.key(bar, "ctrl+comma");
    const QString settings = app.waitForWindow("Settings");
    ASSERT_FALSE(settings.isEmpty()) << app.output().toStdString();
    expectWholeAndClearOfTheBar("the settings window", app, settings, area, barBottom);
    expectCentredIn("the settings window", app, settings, room);

    // Send Feedback… (Ctrl+?): the sheet over the bar.
    app.key(bar, "ctrl+question");
    const QString sheet = app.waitForWindow("Send Feedback");
    ASSERT_FALSE(sheet.isEmpty()) << app.output().toStdString();
    expectWholeAndClearOfTheBar("the feedback sheet", app, sheet, area, barBottom);
}

// The floating webcam preview (of the generated camera) never covers the bar, the
// toolbar nor the recording bar: on every screen, at 1× and 2×, real clicks on Record and on Stop
// reach the bar, and the recording starts and stops.
class WebcamPreviewPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WebcamPreviewPlacement, ThePreviewNeverCoversTheBarAndTheBarTakesTheClicksOnRecordAndStop) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const PlacementCase& c = GetParam();
    test::PrivateDisplay display(c.display);
    ASSERT_FALSE(display.name().empty()) << display.error();

    test::TempDir home;
    QProcessEnvironment extra = test::recordingHome(home.path(), *pulse);
    if (c.scale != 1) extra.insert("QT_SCALE_FACTOR", QString::number(c.scale));
    test::writeAppSetting(home.path(), "OrvaneVistrel.showWebcam", true);
    extra.insert("VISTREL_GENERATED_CAMERA", "1");  // this machine has no camera
    test::RunningApp app(display.name(), home.path(), {}, extra);
    ASSERT_TRUE(app.started());
    const QRect area(0, 0, c.display.width,
                     c.display.height - (c.display.windowManager ? c.display.bottomPanelHeight : 0));

    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    // The preview shows once the cameras are listed, and the camera's caption (its name) with it.
    const QString preview = app.waitForWindow("Webcam Preview");
    ASSERT_FALSE(preview.isEmpty()) << app.output().toStdString();
    // Centred, its face 33 points below the top of the screen.
    const auto placed = [&](const QRect& g) {
        return g.x() == (c.display.width / c.scale - g.width() / c.scale) / 2 * c.scale &&
               g.y() == (test::bar::kFaceTop - test::bar::kRoomTop) * c.scale;
    };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, placed);
    ASSERT_TRUE(toolbar && placed(*toolbar)) << describe(toolbar);
    const std::optional<QRect> square = app.geometry(preview);
    ASSERT_TRUE(square);
    EXPECT_FALSE(square->intersects(*toolbar)) << "the preview " << describe(square) << " over the toolbar "
                                               << describe(toolbar);
    EXPECT_TRUE(area.contains(*square)) << "the preview " << describe(square) << " off the area " << describe(area);

    app.click(test::bar::recordButton(*toolbar, c.scale));
    const auto narrow = [&](const QRect& g) { return g.width() < toolbar->width() && placed(g); };
    const std::optional<QRect> recordingBar = app.waitForGeometry(bar, narrow);
    ASSERT_TRUE(recordingBar && narrow(*recordingBar))
        << "no recording after a click on Record\n" << app.output().toStdString();
    EXPECT_FALSE(square->intersects(*recordingBar))
        << "the preview " << describe(square) << " over the recording bar " << describe(recordingBar);
    app.click(test::bar::stopButton(*recordingBar, c.scale));
    // The toolbar again (as wide as its captions make it: the camera's name may have come after
    // it was first measured).
    const auto toolbarFace = [&](const QRect& g) { return g.width() > recordingBar->width() && placed(g); };
    const std::optional<QRect> back = app.waitForGeometry(bar, toolbarFace);
    EXPECT_TRUE(back && toolbarFace(*back))
        << "a click on Stop did not stop the recording: the bar is " << describe(back) << "\n"
        << app.output().toStdString();
}

// At a fractional scale (1.25, 1.5, 1.75: by Xft.dpi as a desktop writes it, or QT_SCALE_FACTOR),
// where a window's points do not fall on whole pixels: an alert and the editor opened at launch,
// the export window the recorder opens after Stop, Settings and the feedback sheet lie whole on the
// work area (tint2's strip left out) and below the bar's toolbar, the export window centred.
struct FractionalCase {
    const char* name;
    test::PrivateDisplay::Options display;
    const char* scaleFactor;  // QT_SCALE_FACTOR; none: Xft.dpi, in the display's options
    double scale;
};

std::ostream& operator<<(std::ostream& out, const FractionalCase& c) { return out << c.name; }

class FractionalScalePlacement : public ::testing::TestWithParam<FractionalCase> {};

// The work area as the window manager publishes it (_NET_WORKAREA, the first desktop's).
QRect workArea(const test::RunningApp& app) {
    const QStringList values =
        app.run("xprop", {"-root", "_NET_WORKAREA"}).join("").section('=', 1).split(',');
    if (values.size() < 4) return {};
    return QRect(values[0].trimmed().toInt(), values[1].trimmed().toInt(), values[2].trimmed().toInt(),
                 values[3].trimmed().toInt());
}

TEST_P(FractionalScalePlacement, TheExportWindowAfterStopLiesBelowTheBarAndEveryWindowWholeOnTheWorkArea) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const FractionalCase& c = GetParam();
    test::PrivateDisplay display(c.display);
    ASSERT_FALSE(display.name().empty()) << display.error();

    // A project (its editor opens at launch) and a "project" that cannot be read (its alert
    // comes first).
    test::TempDir home;
    OrvaneProject project;
    project.clips.push_back(VideoClip::screenRecording("Screen", std::nullopt, 12));
    const auto document = home / "Placed.vistrel";
    saveProjectFile(project, document);
    home.write("Broken.vistrel", "{");
    QProcessEnvironment extra = test::recordingHome(home.path(), *pulse);
    if (c.scaleFactor) extra.insert("QT_SCALE_FACTOR", QString::fromLatin1(c.scaleFactor));
    test::RunningApp app(display.name(), home.path(),
                         {QString::fromStdString(document.string()),
                          QString::fromStdString((home / "Broken.vistrel").string())},
                         extra);
    ASSERT_TRUE(app.started());

    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const std::optional<QRect> toolbar = app.geometry(bar);
    ASSERT_TRUE(toolbar);
    const QRect area = workArea(app);
    ASSERT_FALSE(area.isEmpty());
    // With its frame, whole on the area and below the bar's window.
    const auto wholeBelowTheBar = [&](const QRect& frame) {
        return area.contains(frame) && frame.top() > toolbar->bottom();
    };
    const auto expectWholeBelowTheBar = [&](const char* what, const QString& window) {
        const std::optional<QRect> frame = app.waitForFrameGeometry(window, wholeBelowTheBar);
        EXPECT_TRUE(frame && wholeBelowTheBar(*frame))
            << what << " " << describe(frame) << " is not whole on the work area " << describe(area)
            << " below the bar " << describe(toolbar);
        return frame;
    };

    const QString alert = app.waitForWindow("The document “Broken.vistrel” could not be opened.");
    ASSERT_FALSE(alert.isEmpty()) << app.output().toStdString();
    expectWholeBelowTheBar("the alert", alert);
    app.key(alert, "Return");
    ASSERT_TRUE(app.waitForWindowGone(alert));
    const QString editor = app.waitForWindow("Placed");
    ASSERT_FALSE(editor.isEmpty()) << app.output().toStdString();
    expectWholeBelowTheBar("the editor", editor);

    // A recording, and the export window the recorder opens after Stop: below the bar, centred
    // across (within a point on either side).
    app.key(bar, "ctrl+shift+r");
    const auto recordingFace = [&](const QRect& g) { return g.height() < toolbar->height(); };
    const std::optional<QRect> recordingBar = app.waitForGeometry(bar, recordingFace);
    ASSERT_TRUE(recordingBar && recordingFace(*recordingBar))
        << "no recording: the bar is " << describe(recordingBar) << "\n"
        << app.output().toStdString();
    app.key(bar, "ctrl+period");
    const QString exportWindow = app.waitForWindow("Export to Final Cut Pro", 60000);
    ASSERT_FALSE(exportWindow.isEmpty()) << app.output().toStdString();
    const std::optional<QRect> exportFrame = expectWholeBelowTheBar("the export window", exportWindow);
    ASSERT_TRUE(exportFrame);
    const int left = exportFrame->left() - area.left(), right = area.right() - exportFrame->right();
    EXPECT_LE(std::abs(left - right), 2 * c.scale)
        << "the export window " << describe(exportFrame) << " is not centred on " << describe(area);

    app.key(bar, "ctrl+comma");
    const QString settings = app.waitForWindow("Settings");
    ASSERT_FALSE(settings.isEmpty()) << app.output().toStdString();
    expectWholeBelowTheBar("Settings", settings);
    app.key(bar, "ctrl+question");
    const QString sheet = app.waitForWindow("Send Feedback");
    ASSERT_FALSE(sheet.isEmpty()) << app.output().toStdString();
    expectWholeBelowTheBar("the feedback sheet", sheet);
}

test::PrivateDisplay::Options screen(int width, int height, bool windowManager, int panel,
                                     std::optional<int> xftDpi = {}) {
    test::PrivateDisplay::Options options;
    options.width = width;
    options.height = height;
    options.windowManager = windowManager;
    options.bottomPanelHeight = panel;
    options.xftDpi = xftDpi;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowPlacement,
    ::testing::Values(PlacementCase{"Openbox", screen(1920, 1080, true, 0), 1},
                      PlacementCase{"OpenboxScaledTwice", screen(1920, 1080, true, 0), 2},
                      PlacementCase{"OpenboxXftDpi192", screen(1920, 1080, true, 0, 192), 2},
                      PlacementCase{"WithoutWindowManager", screen(1920, 1080, false, 0), 1},
                      PlacementCase{"SmallScreenOpenboxWithPanel", screen(1366, 768, true, 30), 1},
                      PlacementCase{"SmallScreenOpenboxWithPanelScaledTwice", screen(1366, 768, true, 30), 2},
                      PlacementCase{"NetbookOpenbox", screen(1024, 600, true, 0), 1},
                      PlacementCase{"NetbookOpenboxWithPanel", screen(1024, 600, true, 30), 1},
                      PlacementCase{"NetbookWithoutWindowManager", screen(1024, 600, false, 0), 1}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

test::PrivateDisplay::Options withTint2(int width, int height, std::optional<int> xftDpi = {}) {
    test::PrivateDisplay::Options options = screen(width, height, true, 0, xftDpi);
    options.taskbar = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, FractionalScalePlacement,
    ::testing::Values(
        FractionalCase{"XftDpi144", screen(1920, 1080, true, 0, 144), nullptr, 1.5},
        FractionalCase{"SmallScreenWithTint2ScaledOneAndAHalf", withTint2(1366, 768), "1.5", 1.5},
        FractionalCase{"SmallScreenWithTint2XftDpi120", withTint2(1366, 768, 120), nullptr, 1.25},
        FractionalCase{"ScaledOneAndThreeQuarters", screen(1920, 1080, true, 0), "1.75", 1.75}),
    [](const ::testing::TestParamInfo<FractionalCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Desktops, WebcamPreviewPlacement,
    ::testing::Values(PlacementCase{"Openbox", screen(1920, 1080, true, 0), 1},
                      PlacementCase{"OpenboxScaledTwice", screen(1920, 1080, true, 0), 2},
                      PlacementCase{"SmallScreenOpenboxWithPanel", screen(1366, 768, true, 30), 1},
                      PlacementCase{"SmallScreenOpenboxWithPanelScaledTwice", screen(1366, 768, true, 30), 2},
                      PlacementCase{"NetbookOpenbox", screen(1024, 600, true, 0), 1},
                      PlacementCase{"NetbookOpenboxScaledTwice", screen(1024, 600, true, 0), 2}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel
