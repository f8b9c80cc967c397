// Nothing of ours in a recording: the real application on an X server of the test's own with
// openbox, without a compositing manager and under ones that draw shadows and fade windows in
// and out. A recording is started from the bar, the REC bar's context menu is opened with a
// right click and closed again, and the recording stopped. No picture of the movie shows the
// REC bar, its menu (or a box where they are), or anything the manager drew for them: where
// they lay the movie shows the desktop as the screen shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "ScreenAsSeen.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "media/TestMedia.h"

namespace vistrel {
namespace {

using test::describe;

using test::kDesktopColour;
class OurWindowsOutOfTheRecording : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OurWindowsOutOfTheRecording, NoPictureShowsTheRecBarItsMenuOrWhatTheManagerDrawsForThem) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options options;
    options.width = 1280;
    options.height = 800;
    options.windowManager = true;
    options.compositingManager = !GetParam().empty();
    if (options.compositingManager) options.compositingCommand = GetParam();
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::ScreenAsSeen screen(display.name(), options.compositingManager);
    ASSERT_TRUE(screen.connected());
    screen.paintDesktop(kDesktopColour);

    test::TempDir home;
    test::RunningApp app(display.name(), home.path(), {}, test::recordingHome(home.path(), *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto placed = [&](const QRect& g) { return test::bar::placed(g, options.width); };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, placed);
    ASSERT_TRUE(toolbar && placed(*toolbar)) << describe(toolbar);
    // What the screen shows where no window is (a compositing manager paints a desktop of its own).
    const std::uint32_t desktop = screen.desktop();

    app.click({toolbar->right() + 1 - test::bar::kRecordFromRight,
               test::bar::kFaceTop + test::bar::kButtonsBelowFaceTop});
    // The REC bar, narrower, where it stays: centred again.
    const auto recordingFace = [&](const QRect& g) { return g.width() < toolbar->width() && placed(g); };
    const std::optional<QRect> recordingBar = app.waitForGeometry(bar, recordingFace);
    ASSERT_TRUE(recordingBar && recordingFace(*recordingBar))
        << "no recording bar: " << describe(recordingBar) << "\n"
        << app.output().toStdString();

    // The menu opens at the click, below and right of it, over the bar's face and past it (and
    // past the shadow a manager draws below the bar).
    const QPoint click = recordingBar->center();
    const QPoint inMenu = click + QPoint(40, 70);
    app.xdotool({"mousemove", QString::number(click.x()), QString::number(click.y()), "click", "3"});
    ASSERT_TRUE(test::waitUntil([&] { return screen.pixel(inMenu.x(), inMenu.y()) != desktop; }))
        << "no menu";
    app.xdotool({"key", "Escape"});
    ASSERT_TRUE(test::waitUntil([&] { return screen.pixel(inMenu.x(), inMenu.y()) == desktop; }))
        << "the menu stays";

    app.key(bar, "ctrl+period");
    ASSERT_FALSE(app.waitForWindow("Export to Final Cut Pro").isEmpty()) << app.output().toStdString();
    std::filesystem::path movie;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "Recordings"))
        if (entry.path().filename() == "screen.mov") movie = entry.path();
    ASSERT_FALSE(movie.empty()) << app.output().toStdString();

    // Around the REC bar, as far as a manager draws a shadow, and where the menu lay (it is
    // 100 wide at least and lies below the click): the desktop in every picture.
    const QRect ours = QRect(recordingBar->topLeft(), recordingBar->size()).adjusted(-32, 0, 32, 32) |
                       QRect(click, QSize(100, 60));
    // The pointer is recorded as it shows: where it rests after the click, it is the user's.
    const QRect pointer(click - QPoint(2, 2), QSize(36, 36));
    const auto pictures = test::media::readPictures(movie);
    ASSERT_FALSE(pictures.empty());
    int shown = 0;
    std::string first;
    for (const auto& picture : pictures) {
        bool showsOurs = false;
        for (int y = std::max(0, ours.top()); y <= ours.bottom() && !showsOurs; y += 2)
            for (int x = std::max(0, ours.left()); x <= ours.right() && !showsOurs; x += 2)
                if (!pointer.contains(x, y) && test::differsBeyondEncoding(desktop, picture.at(x, y))) {
                    showsOurs = true;
                    if (first.empty())
                        first = "at " + std::to_string(picture.seconds) + " s, (" + std::to_string(x) + ", " +
                                std::to_string(y) + ")";
                }
        shown += showsOurs;
    }
    EXPECT_EQ(shown, 0) << "pictures showing something of ours, of " << pictures.size() << "; the first "
                        << first;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, OurWindowsOutOfTheRecording,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"xcompmgr", "-c", "-f"},
                      std::vector<std::string>{"picom", "-c", "-f", "--config", "/dev/null"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
        return info.param.empty()
                   ? std::string("Openbox")
                   : "OpenboxWith" + std::string(1, static_cast<char>(std::toupper(info.param.front()[0]))) +
                         info.param.front().substr(1);
    });

}  // namespace
}  // namespace vistrel
