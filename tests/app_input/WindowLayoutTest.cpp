// The application's windows laid out whole at every screen size and scale: on X servers of the
// test's own (1920×1080, 1366×768 with a panel and with tint2, 1024×600 with and without tint2;
// openbox) at 1×,
// at 2× by QT_SCALE_FACTOR and at 2× by Xft.dpi 192, a process of the application's own windows
// (tests/app_input/child) opens the export window in each of its states, Settings, the feedback
// sheet and an editor (with and without a zoom region selected) where the application's placement
// puts them, and looks at every widget: none overlaps another laid out beside it, none is cut by
// its parent or squeezed below its least size, the content scrolls only where the room is smaller
// than it and never inside a part that scrolls too, and the editor's camera
// read-out leaves most of its picture to be seen, nothing lies under a window's own buttons
// (scrolled or not), and the editor scrolls sideways only where its room cannot hold the inspector
// beside the main column's rows. On some of those screens the child also takes the
// recorder's road (a real recording, Record and Stop clicked on the bar): the export window the
// recorder opens then is centred in the room below the bar, and its action rows stay in view
// wherever the room holds them with a smaller preview. On others it walks the windows with the
// X server's keyboard: Tab goes round the controls as they stand, each scrolled into view with the
// ring, Shift+Tab the other way, and the arrow keys in Settings go only to controls with a ring.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/editor/OrvaneProject.h"
#include "core/support/FileUrl.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

struct LayoutCase {
    const char* name;
    test::PrivateDisplay::Options display;
    bool scaleFactor;  // QT_SCALE_FACTOR=2 (Xft.dpi, when 2×, is in the display's options)
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

// Runs the windows' process on `display` with `home` as its home (and the extra environment) and
// reports every fault it found.
void expectNoFaults(const test::PrivateDisplay& display, const test::TempDir& home, bool scaleFactor,
                    const QStringList& arguments, int looks, const QProcessEnvironment& extra = {}) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.name()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", QString::fromStdString(home.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString((home / "cache").string()));
    environment.remove("QT_SCALE_FACTOR");
    if (scaleFactor) environment.insert("QT_SCALE_FACTOR", "2");
    for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(VISTREL_WINDOW_LAYOUT_CHILD, arguments);
    ASSERT_TRUE(child.waitForStarted(10000));
    // Every state settles by itself (its window shown and still); the bound only ends a child
    // that hangs.
    ASSERT_TRUE(child.waitForFinished(600000)) << "the windows' process did not end";
    const QString report = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(report.contains(QStringLiteral("DONE %1").arg(looks)))
        << "not every window was looked at:\n"
        << report.toStdString() << child.readAllStandardError().toStdString();
    for (const QString& line : report.split('\n'))
        if (line.startsWith("FAULT ")) ADD_FAILURE() << line.mid(6).toStdString();
    EXPECT_EQ(child.exitCode(), 0);
}

// The windows' material in `home`: a recording with a webcam movie, sound and a cursor track
// (every chip and badge shows) among 24 older ones (more than the recordings list shows at once),
// and a project of it with a zoom region and camera keyframes (the editor's read-out shows).
// Returns the child's arguments: the recordings folder, the recording and the project.
QStringList windowsMaterial(const test::TempDir& home) {
    const auto recording = home / "Recordings" / "Recording_2025-03-01T09-15-27Z";
    std::filesystem::create_directories(recording);
    test::media::MovieSpec screen;
    screen.width = 640;
    screen.height = 360;
    screen.fps = 10;
    screen.audio.push_back({});
    test::media::makeMovie(recording / "screen.mov", screen);
    test::media::MovieSpec webcam;
    webcam.audio.push_back({});
    test::media::makeMovie(recording / "webcam_with_mic.mov", webcam);
    home.write("Recordings/Recording_2025-03-01T09-15-27Z/cursor.json", "{\"frames\":[]}");
    OrvaneProject project;
    project.clips.push_back(
        VideoClip::screenRecording("Screen Recording", Url::fromFilePath(recording / "screen.mov"), 1));
    ZoomRegion region;
    region.startTime = 0.2;
    region.endTime = 0.8;
    region.zoomLevel = 2;
    project.zoomRegions.push_back(region);
    for (double t : {0.0, 0.5}) {
        CameraKeyframe keyframe;
        keyframe.time = t;
        keyframe.scale = 1.5;
        keyframe.center = {0.25, 0.75};
        project.cameraKeyframes.push_back(keyframe);
    }
    const auto document = home / "Layout.vistrel";
    saveProjectFile(project, document);
    for (int day = 1; day <= 24; ++day) {
        const auto older =
            home / "Recordings" /
            QStringLiteral("Recording_2025-02-%1T08-00-00Z").arg(day, 2, 10, QChar('0')).toStdString();
        std::filesystem::create_directories(older);
        std::filesystem::copy_file(recording / "screen.mov", older / "screen.mov");
    }
    return {QString::fromStdString((home / "Recordings").string()),
            QString::fromStdString(recording.string()), QString::fromStdString(document.string())};
}

class WindowLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WindowLayout, NoControlOverlapsAnotherOrIsCutAndContentScrollsOnlyWhereTheRoomIsSmaller) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const LayoutCase& c = GetParam();
    test::PrivateDisplay display(c.display);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::TempDir home;
    expectNoFaults(display, home, c.scaleFactor, windowsMaterial(home), 26);
}

test::PrivateDisplay::Options screen(int width, int height, int panel, bool taskbar, std::optional<int> xftDpi) {
    test::PrivateDisplay::Options options;
    options.width = width;
    options.height = height;
    options.windowManager = true;
    options.bottomPanelHeight = panel;
    options.taskbar = taskbar;
    options.xftDpi = xftDpi;
    return options;
}

// Every screen at 1×, scaled twice and at Xft.dpi 192 (made once: the cases point into their names).
const std::vector<LayoutCase>& cases() {
    static const std::vector<LayoutCase> all = [] {
        struct Screen {
            const char* name;
            int width, height, panel;
            bool taskbar;
        };
        const Screen screens[] = {{"Desktop", 1920, 1080, 0, false},
                                  {"SmallScreenWithPanel", 1366, 768, 30, false},
                                  {"SmallScreenWithTint2", 1366, 768, 0, true},
                                  {"Netbook", 1024, 600, 0, false},
                                  {"NetbookWithTint2", 1024, 600, 0, true}};
        static std::vector<std::string> names;
        names.reserve(std::size(screens) * 3);
        std::vector<LayoutCase> all;
        for (const Screen& s : screens) {
            names.push_back(std::string(s.name) + "At1x");
            all.push_back({names.back().c_str(), screen(s.width, s.height, s.panel, s.taskbar, {}), false});
            names.push_back(std::string(s.name) + "ScaledTwice");
            all.push_back({names.back().c_str(), screen(s.width, s.height, s.panel, s.taskbar, {}), true});
            names.push_back(std::string(s.name) + "XftDpi192");
            all.push_back({names.back().c_str(), screen(s.width, s.height, s.panel, s.taskbar, 192), false});
        }
        return all;
    }();
    return all;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowLayout, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The export window as the recorder opens it after a recording: on the desktop's screen at 1×,
// scaled twice and at Xft.dpi 192, and on the netbook's at 1× and scaled twice.
class ExportWindowAfterARecording : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ExportWindowAfterARecording, OpensCentredBelowTheBarWithItsActionRowsInView) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const LayoutCase& c = GetParam();
    test::PrivateDisplay display(c.display);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::TempDir home;
    const QProcessEnvironment extra = test::recordingHome(home.path(), *pulse);
    expectNoFaults(
        display, home, c.scaleFactor,
        {QStringLiteral("--after-recording"), QString::fromStdString((home / "Recordings").string())}, 1,
        extra);
}

std::vector<LayoutCase> roadCases() {
    std::vector<LayoutCase> road;
    for (const LayoutCase& c : cases()) {
        const std::string name = c.name;
        if (name.rfind("Desktop", 0) == 0 || name == "NetbookAt1x" || name == "NetbookScaledTwice")
            road.push_back(c);
    }
    return road;
}

INSTANTIATE_TEST_SUITE_P(Desktops, ExportWindowAfterARecording, ::testing::ValuesIn(roadCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// The keyboard in the export window (with a recording, each tab, the recordings beside it), in
// Settings and in the editor: on the desktop's screen at 1× and scaled twice, and on the small
// screen with tint2 scaled twice and at Xft.dpi 192, where the windows scroll.
class KeyboardWalk : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KeyboardWalk, TabFollowsThePlacesAndShowsTheRingInViewAndArrowsStayOnRingedControls) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    const LayoutCase& c = GetParam();
    test::PrivateDisplay display(c.display);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::TempDir home;
    expectNoFaults(display, home, c.scaleFactor,
                   QStringList{QStringLiteral("--keyboard")} + windowsMaterial(home), 11);
}

std::vector<LayoutCase> keyboardCases() {
    std::vector<LayoutCase> walked;
    for (const LayoutCase& c : cases()) {
        const std::string name = c.name;
        if (name == "DesktopAt1x" || name == "DesktopScaledTwice" ||
            name == "SmallScreenWithTint2ScaledTwice" || name == "SmallScreenWithTint2XftDpi192")
            walked.push_back(c);
    }
    return walked;
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyboardWalk, ::testing::ValuesIn(keyboardCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vistrel
