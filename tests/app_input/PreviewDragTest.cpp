// A drag of the export window's scrub bar in the real application on a busy machine (stress-ng,
// two workers a core), driven with the test X server's pointer and watched on the screen as a
// user sees it: while the handle is dragged the preview shows the key picture at or before the
// handle's time, which decodes on its own however far the handle lies from it, and never a
// picture that would have to be decoded up from one (on a busy machine that decoding made the
// picture lag the handle by seconds); once the handle is dropped, the picture at its time.
//
// The movie (PreviewDragMovie.h) shows each picture's number, read from the screen; a key picture
// comes every 2 s. How far the picture lags the handle is measured by
// bench/views_export/preview_drag_lag: a test cannot hold a busy machine to a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CpuLoad.h"
#include "PreviewDragMovie.h"
#include "PreviewOnScreen.h"
#include "PrivateDisplay.h"
#include "PrivateSoundServer.h"
#include "RunningApp.h"
#include "ScreenWatch.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/platform/common/MonotonicClock.h"

namespace vistrel {
namespace {

namespace dragmovie = test::dragmovie;
using test::waitUntil;

TEST(PreviewDrag, WhileTheHandleIsDraggedTheKeyPictureAtItShowsAndOnceDroppedThePictureAtItsTime) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options desktop;  // with a window manager, as a user's
    desktop.windowManager = true;
    test::PrivateDisplay display(desktop);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::PrivateSoundServer server({});
    ASSERT_FALSE(server.address().empty()) << server.error();
    test::TempDir home;
    const auto recording = home / "Recordings" / "Recording_2025-03-01T09-15-27Z";
    std::filesystem::create_directories(recording);
    dragmovie::make(recording / "screen.mov");
    const test::CpuLoad load;
    ASSERT_TRUE(load.running()) << "stress-ng did not start";
    test::RunningApp app(display.name(), home.path(), {}, test::recordingHome(home.path(), server.address()));
    std::string failure;
    const std::optional<test::ExportPreview> preview =
        test::openExportPreview(app, display.name(), dragmovie::kGround, failure);
    ASSERT_TRUE(preview) << failure << "\n" << app.output().toStdString();
    const QRect band = dragmovie::band(preview->picture);
    const test::ScreenWatch watch(display.name(), band.x(), band.y(), band.width(), band.height(),
                                  dragmovie::numberShown);
    ASSERT_TRUE(watch.error().empty()) << watch.error();
    ASSERT_TRUE(waitUntil([&] { return watch.value() == 0; })) << "the first picture's number does not show";

    const test::PreviewTransport& transport = preview->transport;
    const auto timeAt = [&](int x) {
        return dragmovie::kSeconds * (x - transport.startX) / (transport.endX - transport.startX);
    };
    const auto moveTo = [&](int x) {
        app.xdotool({"mousemove", QString::number(x), QString::number(transport.grooveY)});
    };
    // The handle moves in steps of 10 pixels, as a slow hand drags it, and rests at each of these
    // times, between two key pictures, until the screen shows the key picture before it; the
    // last is where it is dropped.
    const std::vector<double> rests = {3.0, 5.1, 8.9, 6.5};
    int at = transport.startX;
    moveTo(at);
    app.xdotool({"mousedown", "1"});
    const std::int64_t pressed = platform::monotonicNanos();
    for (const double rest : rests) {
        SCOPED_TRACE("resting at " + std::to_string(rest) + " s");
        const int to = preview->xAt(rest, dragmovie::kSeconds);
        for (int step = to > at ? 10 : -10; std::abs(to - at) > 10; at += step) moveTo(at + step);
        moveTo(at = to);
        const int key = dragmovie::keyPictureAt(timeAt(at));
        EXPECT_TRUE(waitUntil([&] { return watch.value() == key; }))
            << "the key picture " << key << " does not show; picture " << watch.value().value_or(-2)
            << " does";
    }
    const std::int64_t released = platform::monotonicNanos();
    app.xdotool({"mouseup", "1"});

    // While the handle was held, only key pictures showed.
    std::vector<std::int64_t> shown;
    for (const test::ScreenWatch::Change& change : watch.changes())
        if (change.by > pressed && change.notBefore < released && change.value >= 0)
            shown.push_back(change.value);
    EXPECT_FALSE(shown.empty());
    for (const std::int64_t picture : shown)
        EXPECT_EQ(picture % dragmovie::kKeyFrameInterval, 0)
            << "picture " << picture << " showed during the drag";

    // Dropped: the picture at the handle's time (within the pixel the pointer lands on).
    const double dropped = timeAt(at);
    const int first = dragmovie::pictureAt(dropped - 0.02), last = dragmovie::pictureAt(dropped + 0.02);
    ASSERT_NE(first % dragmovie::kKeyFrameInterval, 0);
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<std::int64_t> picture = watch.value();
        return picture && *picture >= first && *picture <= last;
    })) << "dropped at "
        << dropped << " s: picture " << watch.value().value_or(-2) << " shows, not " << first << "–" << last;
}

}  // namespace
}  // namespace vistrel
