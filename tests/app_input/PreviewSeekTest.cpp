// The export window's preview in the real application, with a sound server of the test's own,
// driven with real clicks and watched as a user sees and hears it: a click in the scrub bar moves
// the handle to where it was clicked and shows the picture there, a drag of the handle still
// seeks where it is dropped, and after a click while the movie plays its sound goes on from the
// new place in step with the pictures, also where the pictures take a while to come (a seek far
// from a key frame).
//
// The movie (PreviewSeekMovie.h): a picture of its own colour from each of some irregularly spaced
// moments on, and a beep at each of them (irregular, so that a sound from elsewhere in the movie
// cannot pass for the right one). In step means that each picture of the beeps after the click
// reaches the screen within kInStep of its beep reaching the sink; the moment a picture appears is
// known to lie between two reads of the screen, so a loaded machine makes that span wider, never
// the difference larger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PreviewOnScreen.h"
#include "PreviewSeekMovie.h"
#include "PrivateDisplay.h"
#include "PrivateSoundServer.h"
#include "RunningApp.h"
#include "SeenAndHeard.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/platform/common/MonotonicClock.h"

namespace vistrel {
namespace {

namespace seekmovie = test::seekmovie;
using test::waitUntil;

// A picture and the sound heard with it may lie this far apart.
constexpr std::int64_t kInStep = 45'000'000;

TEST(PreviewSeek, AClickInTheScrubBarSeeksThereAndTheSoundGoesOnFromThereInStepWithThePictures) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options desktop;  // with a window manager, as a user's
    desktop.windowManager = true;
    test::PrivateDisplay display(desktop);
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::PrivateSoundServer server({});
    ASSERT_FALSE(server.address().empty()) << server.error();
    server.use();  // this process hears the sink's monitor on it
    test::TempDir home;
    const auto recording = home / "Recordings" / "Recording_2025-03-01T09-15-27Z";
    std::filesystem::create_directories(recording);
    seekmovie::make(recording / "screen.mov");
    QProcessEnvironment extra = test::recordingHome(home.path(), server.address());
    extra.insert("VISTREL_DEBUG_LOG", "1");
    test::RunningApp app(display.name(), home.path(), {}, extra);
    std::string failure;
    const std::optional<test::ExportPreview> preview =
        test::openExportPreview(app, display.name(), seekmovie::colourOf(0), failure);
    ASSERT_TRUE(preview) << failure << "\n" << app.output().toStdString();
    const test::PreviewTransport& transport = preview->transport;
    const QPoint centre = preview->picture.center();
    test::SeenAndHeard watch(display.name(), centre.x(), centre.y(), server.sink());
    ASSERT_TRUE(watch.error().empty()) << watch.error();
    const auto shows = [&](int beep) {
        const std::optional<std::uint32_t> colour = watch.colour();
        return colour && test::alike(*colour, seekmovie::colourOf(beep));
    };

    // Paused: a click moves the handle to the point and shows the picture there; so does a drag.
    struct Seek {
        const char* how;
        double to;    // seconds
        int picture;  // the beep whose picture shows at `to`
    };
    for (const Seek& seek : {Seek{"a click", 4.3, 7}, Seek{"a drag of the handle", 2.6, 4}}) {
        SCOPED_TRACE(seek.how);
        const int at = preview->xAt(seek.to, seekmovie::kSeconds);
        if (seek.picture == 7) {
            app.click(QPoint(at, transport.grooveY));
        } else {
            const std::optional<int> handle = test::scrubHandleAt(display.name(), transport);
            ASSERT_TRUE(handle);
            app.xdotool({"mousemove", QString::number(*handle), QString::number(transport.grooveY),
                         "mousedown", "1"});
            for (int step = 1; step <= 8; ++step)
                app.xdotool({"mousemove", QString::number(*handle + (at - *handle) * step / 8),
                             QString::number(transport.grooveY)});
            app.xdotool({"mouseup", "1"});
        }
        EXPECT_TRUE(waitUntil([&] { return shows(seek.picture); }, 10000))
            << "the picture of beep " << seek.picture << " does not show";
        std::optional<int> handle;
        EXPECT_TRUE(waitUntil(
            [&] {
                handle = test::scrubHandleAt(display.name(), transport);
                return handle && std::abs(*handle - at) <= 3;
            },
            10000))
            << "the handle stands at " << (handle ? *handle : -1) << ", not at " << at;
    }

    // Playing: after a click at 7.95 s (1.95 s after a key frame: the pictures take a while to
    // come) the sound heard with each picture is its beep. A loaded machine may hold a picture
    // back once; a player out of step is out of step after every click, so the click is tried
    // up to three times and the test fails only when none of them kept the pictures in step.
    constexpr int kFirst = 14, kLast = 16;  // the beeps at 8.27, 9 and 9.47 s
    std::string outOfStep;                  // what each try saw, for the failure message
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        if (attempt > 1) {  // once the movie has played to its end: back to 4.3 s, paused
            ASSERT_TRUE(waitUntil([&] {
                return app.output().count(QStringLiteral("The preview played to its end")) >= attempt - 1;
            })) << "the movie did not play to its end\n"
                << app.output().toStdString();
            app.click(QPoint(preview->xAt(4.3, seekmovie::kSeconds), transport.grooveY));
            ASSERT_TRUE(waitUntil([&] { return shows(7); }, 10000)) << "the picture of beep 7 does not show";
        }
        ASSERT_TRUE(test::playPreview(app, *preview)) << app.output().toStdString();
        // Once a beep has been heard, and before the picture at 6.47 s.
        const std::size_t onsetsBefore = watch.onsets().size();
        ASSERT_TRUE(waitUntil([&] {
            return watch.onsets().size() > onsetsBefore && (shows(8) || shows(9) || shows(10));
        })) << "no beep heard while playing\n"
            << app.output().toStdString();
        const std::int64_t clickedAt = platform::monotonicNanos();
        app.click(QPoint(preview->xAt(7.95, seekmovie::kSeconds), transport.grooveY));
        const auto seen = [&] {
            return test::picturesAndBeeps(watch, clickedAt, seekmovie::colourOf,
                                          static_cast<int>(seekmovie::kBeeps.size()));
        };
        ASSERT_TRUE(waitUntil([&] {
            const auto pictures = seen();
            return !pictures.empty() && pictures.back().beep >= kLast &&
                   watch.heardThrough() > pictures.back().by + 300'000'000;
        })) << "the pictures after the click did not show\n"
            << app.output().toStdString();
        const std::vector<test::PictureAndBeep> pictures = seen();
        std::string seenAndHeard;
        for (const test::PictureAndBeep& p : pictures)
            seenAndHeard +=
                "\n  the picture of beep " + std::to_string(p.beep) + " " +
                (p.heard ? std::to_string(std::lround(p.gapMs())) + " ms after its beep" : "without a beep");
        SCOPED_TRACE("after the click:" + seenAndHeard);
        ASSERT_EQ(pictures.front().beep, 13) << "the picture at 7.95 s is the one from 7.67 s";
        bool inStep = true;
        for (int beep = kFirst; beep <= kLast; ++beep) {
            SCOPED_TRACE("the beep at " + std::to_string(seekmovie::kBeeps[beep]) + " s");
            const auto pair = std::find_if(pictures.begin(), pictures.end(),
                                           [&](const test::PictureAndBeep& p) { return p.beep == beep; });
            ASSERT_NE(pair, pictures.end()) << "its picture did not show";
            ASSERT_TRUE(pair->heard) << "no beep heard with its picture";
            inStep =
                inStep && pair->notBefore <= *pair->heard + kInStep && pair->by >= *pair->heard - kInStep;
        }
        if (inStep) return;
        outOfStep += "\ntry " + std::to_string(attempt) + ":" + seenAndHeard;
    }
    ADD_FAILURE() << "a picture and its beep lay more than " << kInStep / 1'000'000
                  << " ms apart after every click:" << outOfStep;
}

}  // namespace
}  // namespace vistrel
