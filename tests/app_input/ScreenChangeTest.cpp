// A screen that changes while the bar shows: the real application on Xorg with the dummy video
// driver (whose screen RandR resizes, unlike Xvfb's) and openbox. After `xrandr -s` the bar stands
// centred on the new width, the display the bar records is the screen at its new size, the next
// recording is a picture of that size showing the whole screen, its recording_info.json has the
// new bounds, the screen's first buffers kept ready for the next recording are made again at the
// new size (those of the old size let go), and a window opened after the change lies on the new
// area. Monitors set up and removed (`xrandr --setmonitor`, `--delmonitor`) move the bar to the
// centre of the monitor it stands on. Our other windows follow too: the export window, Settings,
// the bar's open popover and the webcam preview, moved and where needed made smaller to lie whole
// on the new area when the screen shrinks or the monitor they stand on goes; windows that still
// lie whole stay where they are, and so does a window moved partly off the screen while the part
// left on the screen's available area stays on it (a panel growing at the bottom).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "ScreenAsSeen.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

using test::describe;

// The bar's window `g` centred on the monitor from `left` `width` pixels wide, its face 33 below
// the top.
bool centredOn(const QRect& g, int left, int width) {
    return g.x() == left + (width - g.width()) / 2 && g.y() + test::bar::kRoomTop == test::bar::kFaceTop;
}

// The sizes of the System V shared memory segments that process `pid` made and someone (it, the
// X server) still has attached, how many of each: the screen's buffers kept ready for the next
// recording are such segments, one of a picture's size without a compositing manager.
std::map<long long, int> sharedSegmentsOf(long long pid) {
    std::map<long long, int> sizes;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long long key = 0, id = 0, perms = 0, size = 0, creator = 0, lastUser = 0, attached = 0;
        if (fields >> key >> id >> perms >> size >> creator >> lastUser >> attached && creator == pid &&
            attached > 0)
            ++sizes[size];
    }
    return sizes;
}

std::string describe(const std::map<long long, int>& sizes) {
    std::string text;
    for (const auto& [size, count] : sizes)
        text += std::to_string(count) + " × " + std::to_string(size) + " bytes; ";
    return text.empty() ? "none" : text;
}

class ScreenChange : public ::testing::Test {
protected:
    void SetUp() override {
        pulse = test::pulseServer();
        if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    }

    // Xorg with the dummy driver at 1920 × 1080 (RandR can make it each of the other sizes) and
    // openbox; a failure to start is the test's failure, with Xorg's own errors.
    std::unique_ptr<test::PrivateDisplay> startDisplay(std::vector<std::pair<int, int>> otherSizes = {
                                                           {1600, 900}}) {
        test::PrivateDisplay::Options options;
        options.resizable = true;
        options.width = 1920;
        options.height = 1080;
        options.otherSizes = std::move(otherSizes);
        options.windowManager = true;
        auto display = std::make_unique<test::PrivateDisplay>(options);
        EXPECT_FALSE(display->name().empty())
            << "Xorg with the dummy driver did not start: " << display->error();
        return display;
    }

    // xrandr on the application's display; whether it succeeded.
    static bool xrandr(const std::string& display, const std::vector<std::string>& arguments) {
        std::string command = "DISPLAY=" + display + " xrandr";
        for (const auto& argument : arguments) command += " '" + argument + "'";
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    // The screen split into a monitor of 800 on the left (the output's, the primary one) and one
    // of 1120 on the right, on which the bar's centre lies; whether xrandr did it.
    static bool splitIntoTwoMonitors(const std::string& display) {
        return xrandr(display, {"--setmonitor", "right", "1120/296x1080/286+800+0", "none"}) &&
               xrandr(display, {"--setmonitor", "left", "800/211x1080/286+0+0", "DUMMY0"});
    }
    static bool onRightMonitor(const QRect& g) { return centredOn(g, 800, 1120); }

    // A home with one recording in its recordings folder (the export window opens with it).
    static QProcessEnvironment homeWithARecording(const test::TempDir& home, const std::string& pulse) {
        const auto recording = home / "Recordings" / "Recording_2025-03-01T09-15-27Z";
        std::filesystem::create_directories(recording);
        test::media::makeMovie(recording / "screen.mov", {});
        return test::recordingHome(home.path(), pulse);
    }

    // The export window (Export Video…, Ctrl+E, once the bar knows of the recording) and Settings
    // (Ctrl+,), opened from the bar.
    static std::pair<QString, QString> openExportAndSettings(test::RunningApp& app, const QString& bar) {
        QString exportWindow;
        test::waitUntil([&] {
            app.key(bar, "ctrl+e");
            exportWindow = app.waitForWindow("Export to Final Cut Pro", 1000);
            return !exportWindow.isEmpty();
        });
        app.key(bar, "ctrl+comma");
        return {exportWindow, app.waitForWindow("Settings")};
    }

    std::optional<std::string> pulse;
};

TEST_F(ScreenChange, ANewScreenSizeIsFollowedByTheBarTheDisplayTheKeptBuffersAndTheNextRecording) {
    const auto display = startDisplay();
    ASSERT_FALSE(display->name().empty());
    test::ScreenAsSeen screen(display->name(), false);
    ASSERT_TRUE(screen.connected());
    screen.paintDesktop(test::kDesktopColour);

    test::TempDir home;
    test::RunningApp app(display->name(), home.path(), {}, test::recordingHome(home.path(), *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto wide = [](const QRect& g) { return centredOn(g, 0, 1920); };
    const auto narrow = [](const QRect& g) { return centredOn(g, 0, 1600); };
    const std::optional<QRect> first = app.waitForGeometry(bar, wide);
    ASSERT_TRUE(first && wide(*first)) << describe(first);

    const long long pid = app.processId().toLongLong();
    const std::map<long long, int> wideBuffers{{1920LL * 1080 * 4, 1}};
    const std::map<long long, int> narrowBuffers{{1600LL * 900 * 4, 1}};
    const auto keptBuffers = [&](const std::map<long long, int>& expected) {
        std::map<long long, int> kept;
        for (const auto& [size, count] : sharedSegmentsOf(pid))
            if (size == 1920LL * 1080 * 4 || size == 1600LL * 900 * 4) kept[size] = count;
        return kept == expected;
    };
    ASSERT_TRUE(test::waitUntil([&] { return keptBuffers(wideBuffers); }))
        << "no buffers kept for a 1920 × 1080 picture: " << describe(sharedSegmentsOf(pid));

    ASSERT_TRUE(xrandr(display->name(), {"-s", "1600x900"}));
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, narrow);
    ASSERT_TRUE(toolbar);
    EXPECT_TRUE(narrow(*toolbar)) << "the bar is not centred on the 1600 × 900 screen: " << describe(toolbar);
    // The display the bar records is the screen at its new size.
    EXPECT_TRUE(test::waitUntil([&] {
        return app.output().contains("Selected display: ") &&
               app.output()
                   .section("Selected display: ", -1)
                   .section('\n', 0, 0)
                   .contains(QString::fromUtf8("1600×900 at 0,0"));
    })) << app.output().toStdString();
    // The buffers kept for the next recording fit the new screen; those of the old size are gone.
    EXPECT_TRUE(test::waitUntil([&] { return keptBuffers(narrowBuffers); }))
        << "kept buffers: " << describe(sharedSegmentsOf(pid));

    // A recording of the new screen.
    app.click(test::bar::recordButton(*toolbar));
    const auto recordingFace = [&](const QRect& g) { return g.width() < toolbar->width(); };
    const std::optional<QRect> recording = app.waitForGeometry(bar, recordingFace);
    ASSERT_TRUE(recording && recordingFace(*recording)) << "no recording bar: " << describe(recording) << "\n"
                                                        << app.output().toStdString();
    app.key(bar, "ctrl+period");
    const QString exportWindow = app.waitForWindow("Export to Final Cut Pro");
    ASSERT_FALSE(exportWindow.isEmpty()) << app.output().toStdString();
    // Opened after the change: on the new screen, below the bar.
    const std::optional<QRect> exportFrame = app.frameGeometry(exportWindow);
    ASSERT_TRUE(exportFrame);
    EXPECT_TRUE(QRect(0, 0, 1600, 900).contains(*exportFrame)) << describe(exportFrame);
    EXPECT_GE(exportFrame->top(), toolbar->bottom() - test::bar::kRoomBottom) << describe(exportFrame);

    std::filesystem::path folder;
    for (const auto& entry : std::filesystem::directory_iterator(home / "Recordings")) folder = entry.path();
    ASSERT_FALSE(folder.empty()) << app.output().toStdString();
    const recording::RecordingFolder recorded{folder};
    const auto info = decodeRecordingInfo(test::readFile(recorded.recordingInfo()));
    EXPECT_EQ(info.screenBounds, (Rect{{0, 0}, {1600, 900}}));
    EXPECT_EQ(info.displayWidth, 1600);
    EXPECT_EQ(info.displayHeight, 900);
    const auto pictures = test::media::readPictures(recorded.screenMovie());
    ASSERT_FALSE(pictures.empty());
    // Each picture is the whole screen: the desktop out to its right and bottom edges, no band
    // of black where a larger picture would reach past it.
    for (const auto& picture : pictures) {
        ASSERT_EQ(picture.width, 1600);
        ASSERT_EQ(picture.height, 900);
        for (const QPoint at : {QPoint(1596, 450), QPoint(800, 896), QPoint(1596, 896), QPoint(4, 896)}) {
            const std::uint8_t* pixel = picture.at(at.x(), at.y());
            const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
            EXPECT_TRUE(near(pixel[0], test::kDesktopColour >> 16) &&
                        near(pixel[1], test::kDesktopColour >> 8 & 0xff) &&
                        near(pixel[2], test::kDesktopColour & 0xff))
                << "at " << picture.seconds << " s, (" << at.x() << ", " << at.y() << ") is " << int(pixel[0])
                << "," << int(pixel[1]) << "," << int(pixel[2]);
        }
    }

    // Back to the first size: the bar and the kept buffers follow again.
    ASSERT_TRUE(xrandr(display->name(), {"-s", "1920x1080"}));
    const std::optional<QRect> again = app.waitForGeometry(bar, wide);
    EXPECT_TRUE(again && wide(*again)) << describe(again);
    EXPECT_TRUE(test::waitUntil([&] { return keptBuffers(wideBuffers); }))
        << "kept buffers: " << describe(sharedSegmentsOf(pid));
}

TEST_F(ScreenChange, MonitorsSetUpAndRemovedMoveTheBarToTheCentreOfItsMonitor) {
    const auto display = startDisplay();
    ASSERT_FALSE(display->name().empty());
    test::TempDir home;
    test::RunningApp app(display->name(), home.path(), {}, test::recordingHome(home.path(), *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto whole = [](const QRect& g) { return centredOn(g, 0, 1920); };
    const std::optional<QRect> first = app.waitForGeometry(bar, whole);
    ASSERT_TRUE(first && whole(*first)) << describe(first);

    ASSERT_TRUE(splitIntoTwoMonitors(display->name()));
    const std::optional<QRect> right = app.waitForGeometry(bar, onRightMonitor);
    EXPECT_TRUE(right && onRightMonitor(*right))
        << "the bar is not centred on its monitor: " << describe(right) << "\n"
        << app.output().toStdString();

    // One monitor again: the whole screen.
    ASSERT_TRUE(xrandr(display->name(), {"--delmonitor", "left"}));
    ASSERT_TRUE(xrandr(display->name(), {"--delmonitor", "right"}));
    const std::optional<QRect> back = app.waitForGeometry(bar, whole);
    EXPECT_TRUE(back && whole(*back))
        << "the bar is not centred on the whole screen again: " << describe(back);
}

TEST_F(ScreenChange, OurWindowsMoveAndShrinkToLieWholeOnAScreenThatShrinksAndStayWhenItGrows) {
    const auto display = startDisplay({{1024, 768}});
    ASSERT_FALSE(display->name().empty());
    test::TempDir home;
    QProcessEnvironment extra = homeWithARecording(home, *pulse);
    test::writeAppSetting(home.path(), "OrvaneVistrel.showWebcam", true);
    extra.insert("VISTREL_GENERATED_CAMERA", "1");  // this machine has no camera
    test::RunningApp app(display->name(), home.path(), {}, extra);
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto wide = [](const QRect& g) { return centredOn(g, 0, 1920); };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, wide);
    ASSERT_TRUE(toolbar && wide(*toolbar)) << describe(toolbar);
    const QString preview = app.waitForWindow("Webcam Preview");
    ASSERT_FALSE(preview.isEmpty()) << app.output().toStdString();
    const auto [exportWindow, settings] = openExportAndSettings(app, bar);
    ASSERT_FALSE(exportWindow.isEmpty() || settings.isEmpty()) << app.output().toStdString();
    // The settings popover, open below its button.
    app.click(test::bar::settingsButton(*toolbar));
    const QString popover = app.waitForWindowWhere(
        "OrvaneVistrel", [&](const QRect& g) { return g.top() > test::bar::kFaceTop && g.width() >= 260; });
    ASSERT_FALSE(popover.isEmpty()) << "no settings popover after a click on Settings";

    ASSERT_TRUE(xrandr(display->name(), {"-s", "1024x768"}));
    const QRect screen(0, 0, 1024, 768);
    const auto narrow = [](const QRect& g) { return centredOn(g, 0, 1024); };
    const std::optional<QRect> narrowBar = app.waitForGeometry(bar, narrow);
    ASSERT_TRUE(narrowBar && narrow(*narrowBar)) << describe(narrowBar);
    // Whole on the screen and below the bar's window (the export window made lower to fit there).
    const auto wholeBelowTheBar = [&](const QRect& g) {
        return screen.contains(g) && g.top() > narrowBar->bottom();
    };
    const std::pair<const char*, QString> windows[] = {
        {"the export window", exportWindow}, {"Settings", settings}, {"the webcam preview", preview}};
    std::map<QString, QRect> shrunk;
    for (const auto& [what, window] : windows) {
        const std::optional<QRect> frame = app.waitForFrameGeometry(window, wholeBelowTheBar);
        EXPECT_TRUE(frame && wholeBelowTheBar(*frame))
            << what << " " << describe(frame) << " is not whole on the 1024 × 768 screen below the bar "
            << describe(narrowBar);
        if (frame) shrunk[window] = *frame;
    }
    // The popover below its button, which moved with the bar.
    const int settingsX = narrowBar->right() + 1 - test::bar::kSettingsFromRight;
    const auto belowItsButton = [&](const QRect& g) {
        return screen.contains(g) && g.left() < settingsX && g.right() > settingsX;
    };
    const std::optional<QRect> popoverWindow = app.waitForGeometry(popover, belowItsButton);
    EXPECT_TRUE(popoverWindow && belowItsButton(*popoverWindow))
        << "the popover " << describe(popoverWindow) << " is not below the Settings button at " << settingsX;
    app.xdotool({"key", "Escape"});
    ASSERT_TRUE(app.waitForWindowGone(popover));

    // The screen grows again: the windows lie whole on it and stay where they are (as they stand
    // once a window opened after the change, Send Feedback… over the bar, shows).
    ASSERT_TRUE(xrandr(display->name(), {"-s", "1920x1080"}));
    const std::optional<QRect> wideAgain = app.waitForGeometry(bar, wide);
    ASSERT_TRUE(wideAgain && wide(*wideAgain)) << describe(wideAgain);
    app.key(bar, "ctrl+question");
    ASSERT_FALSE(app.waitForWindow("Send Feedback").isEmpty()) << app.output().toStdString();
    for (const auto& [what, window] : windows)
        EXPECT_EQ(describe(app.frameGeometry(window)), describe(shrunk[window])) << what << " moved";
}

TEST_F(ScreenChange, OurWindowsMoveOntoAnotherMonitorWhenTheirsGoes) {
    const auto display = startDisplay();
    ASSERT_FALSE(display->name().empty());
    test::TempDir home;
    test::RunningApp app(display->name(), home.path(), {}, homeWithARecording(home, *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto whole = [](const QRect& g) { return centredOn(g, 0, 1920); };
    const std::optional<QRect> first = app.waitForGeometry(bar, whole);
    ASSERT_TRUE(first && whole(*first)) << describe(first);

    // Two monitors; the bar stands on the right one, and our windows open there.
    ASSERT_TRUE(splitIntoTwoMonitors(display->name()));
    const std::optional<QRect> right = app.waitForGeometry(bar, onRightMonitor);
    ASSERT_TRUE(right && onRightMonitor(*right)) << describe(right);
    const auto [exportWindow, settings] = openExportAndSettings(app, bar);
    ASSERT_FALSE(exportWindow.isEmpty() || settings.isEmpty()) << app.output().toStdString();
    const QRect rightMonitor(800, 0, 1120, 1080);
    for (const QString& window : {exportWindow, settings}) {
        const std::optional<QRect> frame =
            app.waitForFrameGeometry(window, [&](const QRect& g) { return rightMonitor.contains(g); });
        ASSERT_TRUE(frame && rightMonitor.contains(*frame)) << describe(frame) << " not on the right monitor";
    }

    // The right monitor goes: the windows move onto the left one, the export window (950 wide)
    // made narrower to fit its 800.
    ASSERT_TRUE(xrandr(display->name(), {"--delmonitor", "right"}));
    const auto onLeft = [](const QRect& g) { return centredOn(g, 0, 800); };
    const std::optional<QRect> left = app.waitForGeometry(bar, onLeft);
    ASSERT_TRUE(left && onLeft(*left)) << describe(left);
    const QRect leftMonitor(0, 0, 800, 1080);
    const auto wholeBelowTheBar = [&](const QRect& g) {
        return leftMonitor.contains(g) && g.top() > left->bottom();
    };
    for (const auto& [what, window] :
         {std::pair{"the export window", exportWindow}, std::pair{"Settings", settings}}) {
        const std::optional<QRect> frame = app.waitForFrameGeometry(window, wholeBelowTheBar);
        EXPECT_TRUE(frame && wholeBelowTheBar(*frame))
            << what << " " << describe(frame) << " is not whole on the left monitor below the bar "
            << describe(left);
    }
}

TEST_F(ScreenChange, AWindowMovedPartlyOffTheScreenStaysWhenTheChangeLeavesWhatWasOnIt) {
    // Xvfb with openbox and a 40-pixel panel along the bottom: the work area is 1920 × 1040.
    test::PrivateDisplay::Options options;
    options.windowManager = true;
    options.bottomPanelHeight = 40;
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::TempDir home;
    test::RunningApp app(display.name(), home.path(), {}, homeWithARecording(home, *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto whole = [](const QRect& g) { return centredOn(g, 0, 1920); };
    ASSERT_TRUE(app.waitForGeometry(bar, whole)) << app.output().toStdString();
    const auto [exportWindow, settings] = openExportAndSettings(app, bar);
    ASSERT_FALSE(exportWindow.isEmpty() || settings.isEmpty()) << app.output().toStdString();

    // The user moves Settings partly off the right edge, high on the screen, and the export window
    // partly off the left edge, down to just above the panel.
    const std::optional<QRect> exportFrame = app.frameGeometry(exportWindow);
    ASSERT_TRUE(exportFrame);
    const auto moveTo = [&](const QString& window, QPoint to) {
        app.xdotool({"windowmove", "--sync", window, QString::number(to.x()), QString::number(to.y())});
        app.waitForGeometry(window, [&](const QRect& g) { return g.topLeft() == to; });
        return app.frameGeometry(window);
    };
    const std::optional<QRect> movedSettings = moveTo(settings, {1920 - 150, 150});
    ASSERT_TRUE(movedSettings && movedSettings->left() < 1920 - 150 && movedSettings->right() >= 1920)
        << "Settings did not go partly off the screen: " << describe(movedSettings);
    ASSERT_LT(movedSettings->bottom(), 960) << describe(movedSettings);
    const std::optional<QRect> movedExport = moveTo(exportWindow, {-200, 1040 - 10 - exportFrame->height()});
    ASSERT_TRUE(movedExport && movedExport->left() < 0 && movedExport->bottom() < 1040 &&
                movedExport->bottom() >= 960)
        << "the export window did not go partly off the screen: " << describe(movedExport);

    // The panel grows to 120: the work area's bottom rises to 960, above the export window's
    // bottom, far below Settings.
    ASSERT_TRUE(display.setBottomPanelHeight(120)) << display.error();
    const QRect area(0, 0, 1920, 960);
    const std::optional<QRect> exportPlaced =
        app.waitForFrameGeometry(exportWindow, [&](const QRect& g) { return area.contains(g); });
    EXPECT_TRUE(exportPlaced && area.contains(*exportPlaced))
        << "the export window the change took off " << describe(exportPlaced) << " does not lie on the area";
    // Every window has had its turn once a window opened after the change shows (the sheet's map
    // request reaches the window manager after every move asked for before it).
    app.key(bar, "ctrl+question");
    ASSERT_FALSE(app.waitForWindow("Send Feedback").isEmpty()) << app.output().toStdString();
    EXPECT_EQ(describe(app.frameGeometry(settings)), describe(movedSettings))
        << "Settings, partly off the screen by the user and untouched by the change, moved";
}

}  // namespace
}  // namespace vistrel
