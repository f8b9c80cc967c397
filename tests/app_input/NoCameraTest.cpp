// The real application on a machine without a camera (this one has no /dev/video*), on an X
// server of the test's own with openbox: a click on the bar's camera switches the webcam on and
// opens its picker, but no webcam preview shows, the bar says why ("No webcams found" under the
// camera's symbol), and a recording made then has no webcam movie, nothing of the preview in the
// screen movie, and the microphone in the screen movie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

TEST(NoCamera, TheWebcamSwitchedOnShowsNoPreviewSaysWhyAndRecordsNeitherWebcamNorPreview) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options options;
    options.width = 1280;
    options.height = 800;
    options.windowManager = true;
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::ScreenAsSeen screen(display.name(), false);
    ASSERT_TRUE(screen.connected());
    screen.paintDesktop(kDesktopColour);

    test::TempDir home;
    const QProcessEnvironment extra = test::recordingHome(home.path(), *pulse);
    test::writeAppSetting(home.path(), "OrvaneVistrel.captureMicrophone", true);
    test::RunningApp app(display.name(), home.path(), {}, extra);
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto placed = [&](const QRect& g) { return test::bar::placed(g, options.width); };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, placed);
    ASSERT_TRUE(toolbar && placed(*toolbar)) << describe(toolbar);
    const std::uint32_t desktop = screen.desktop();

    // The camera's picker opens below the bar. A preview would have been shown before it (in the
    // click itself), so by now it would be on the screen.
    app.click(test::bar::cameraIndicator(*toolbar));
    const QString picker = app.waitForWindowWhere(
        "OrvaneVistrel", [&](const QRect& g) { return g.top() > test::bar::kFaceTop && g.width() >= 260; });
    ASSERT_FALSE(picker.isEmpty()) << "no camera picker\n" << app.output().toStdString();
    EXPECT_TRUE(app.windowsTitled("Webcam Preview").isEmpty()) << "a webcam preview without a camera";
    // The bar says why under the camera's symbol: "No webcams found" takes the camera indicator
    // from 58 points ("Cam") to 102 (14 with the chevron + 16 characters × 5.5), and the bar,
    // centred again, grows by the difference.
    const auto saysWhy = [&](const QRect& g) { return g.width() == toolbar->width() + 44 && placed(g); };
    const std::optional<QRect> wider = app.waitForGeometry(bar, saysWhy);
    EXPECT_TRUE(wider && saysWhy(*wider))
        << "the bar is " << describe(wider) << ", was " << describe(toolbar);
    app.xdotool({"key", "Escape"});
    ASSERT_TRUE(app.waitForWindowGone(picker));

    const std::optional<QRect> idle = app.geometry(bar);
    ASSERT_TRUE(idle);
    app.click(test::bar::recordButton(*idle));
    const auto recordingFace = [&](const QRect& g) { return g.width() < idle->width() && placed(g); };
    const std::optional<QRect> recordingBar = app.waitForGeometry(bar, recordingFace);
    ASSERT_TRUE(recordingBar && recordingFace(*recordingBar))
        << "no recording after a click on Record: " << describe(recordingBar) << "\n"
        << app.output().toStdString();
    EXPECT_TRUE(app.windowsTitled("Webcam Preview").isEmpty()) << "a webcam preview while recording";
    app.key(bar, "ctrl+period");
    ASSERT_FALSE(app.waitForWindow("Export to Final Cut Pro").isEmpty()) << app.output().toStdString();

    std::filesystem::path folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "Recordings"))
        if (entry.path().filename() == "screen.mov") folder = entry.path().parent_path();
    ASSERT_FALSE(folder.empty()) << app.output().toStdString();
    EXPECT_FALSE(std::filesystem::exists(folder / "webcam.mov"));
    EXPECT_FALSE(std::filesystem::exists(folder / "webcam_with_mic.mov"));
    // No webcam movie takes the microphone: the screen movie keeps it beside the system audio.
    EXPECT_EQ(test::media::probe(folder / "screen.mov").count("audio"), 2);

    // Where the preview would stand (its 300-point square 30 points from the bottom-right corner,
    // its outline and shadow around it): the desktop in every picture.
    const QRect preview(options.width - 30 - 300 - 16, options.height - 30 - 300 - 16, 332, 346);
    const auto pictures = test::media::readPictures(folder / "screen.mov");
    ASSERT_FALSE(pictures.empty());
    int showing = 0;
    std::string first;
    for (const auto& picture : pictures) {
        bool shows = false;
        for (int y = preview.top(); y <= std::min(preview.bottom(), picture.height - 1) && !shows; y += 2)
            for (int x = preview.left(); x <= std::min(preview.right(), picture.width - 1) && !shows; x += 2)
                if (test::differsBeyondEncoding(desktop, picture.at(x, y))) {
                    shows = true;
                    if (first.empty())
                        first = "at " + std::to_string(picture.seconds) + " s, (" + std::to_string(x) + ", " +
                                std::to_string(y) + ")";
                }
        showing += shows;
    }
    EXPECT_EQ(showing, 0) << "pictures showing something where the preview would be, of " << pictures.size()
                          << "; the first " << first;
}

}  // namespace
}  // namespace vistrel
