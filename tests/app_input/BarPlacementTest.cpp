// The recorder bar after each recording: the real application on an X server of the test's own
// (with openbox as the window manager, and without one), recording that screen and the test
// sound server, started with a click where the centred bar has its Record button and stopped
// with the Stop Recording command, again and again. After every stop the bar is back, centred
// under the top edge, so that the next click on Record starts the next recording (a bar left
// where the narrow recording bar stood put the camera button under that click).
#include <gtest/gtest.h>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"

namespace vistrel {
namespace {

using test::describe;

using test::bar::kButtonsBelowFaceTop;
using test::bar::kFaceTop;
using test::bar::kRecordFromRight;
using test::bar::kRoomLeft;

class BarPlacement : public ::testing::TestWithParam<bool> {};

TEST_P(BarPlacement, AfterEveryStopTheBarIsCentredAgainAndRecordStartsTheNextRecording) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options options;
    options.width = 1920;
    options.height = 1080;
    options.windowManager = GetParam();
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();

    test::TempDir home;
    test::RunningApp app(display.name(), home.path(), {}, test::recordingHome(home.path(), *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();

    const auto centredAt = [&](const QRect& g) { return test::bar::placed(g, options.width); };
    // The toolbar as it first came up, centred.
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, centredAt);
    ASSERT_TRUE(toolbar && centredAt(*toolbar)) << describe(toolbar);
    const QPoint record(toolbar->right() + 1 - kRecordFromRight, kFaceTop + kButtonsBelowFaceTop);

    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE("recording " + std::to_string(round));
        app.click(record);
        // The narrow recording bar, centred too.
        const std::optional<QRect> recording = app.waitForGeometry(
            bar, [&](const QRect& g) { return g.width() < toolbar->width() && centredAt(g); });
        ASSERT_TRUE(recording && recording->width() < toolbar->width() && centredAt(*recording))
            << "no centred recording bar after the click on Record: " << describe(recording) << "\n"
            << app.output().toStdString();
        ASSERT_GT(recording->width(), kRoomLeft * 2);

        app.key(bar, "ctrl+period");
        const std::optional<QRect> back =
            app.waitForGeometry(bar, [&](const QRect& g) { return g == *toolbar; });
        ASSERT_EQ(back, toolbar) << "the bar came back at " << describe(back) << " instead of "
                                 << describe(toolbar) << "\n"
                                 << app.output().toStdString();
        // The export window opens with each recording (and stays open: on a screen of this
        // size it lies below the bar, and a window manager keeps the bar above it anyway).
        ASSERT_FALSE(app.waitForWindow("Export to Final Cut Pro").isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, BarPlacement, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("WithoutWindowManager");
                         });

}  // namespace
}  // namespace vistrel
