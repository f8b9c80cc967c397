#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QuickExportTestSupport.h"
#include "TempDir.h"
#include "core/export/quickexport/QuickExportService.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/AtomicFile.h"

namespace vistrel {
namespace {

namespace tm = test::media;
using namespace quickexport_test;

constexpr double kQuickClick = 1.0095;  // a press and its release within a millisecond
constexpr double kHeldClick = 2.003;    // a press held for 120 ms

// A dark 320 × 180 screen at 10 fps for 3 s, a 320 × 180 display, and a cursor track sampled
// 120 times a second with two clicks: one as quick as a synthetic click (a single clicking
// sample, released before the next regular sample) and one held for 120 ms. The quick press
// falls between the 50 Hz samples of a smoothed track and between the movie's frames.
void writeClickRecording(const std::filesystem::path& folder) {
    tm::makeMovie(folder / "screen.mov",
                  movie(320, 180, 10, 3, {}, [](int, uint8_t* rgb, int stride, int w, int h) {
                      for (int y = 0; y < h; ++y) std::fill_n(rgb + y * stride, w * 3, 30);
                  }));
    RecordingInfo info;
    info.displayID = 1;
    info.displayWidth = 320;
    info.displayHeight = 180;
    info.screenBounds = {{0, 0}, {320, 180}};
    writeFileAtomically(recording::RecordingFolder{folder}.recordingInfo(), encodeRecordingInfo(info));

    CursorMetadata track;
    auto sample = [&](double t, bool clicking) {
        CursorMetadata::CursorFrame f;
        f.timestamp = t;
        f.position = {100 + 40 * t, 90};
        f.isClicking = clicking;
        track.frames.push_back(f);
    };
    for (int i = 0; i <= 360; ++i) sample(i / 120.0, i / 120.0 > kHeldClick && i / 120.0 < kHeldClick + 0.12);
    sample(kQuickClick, true);
    sample(kQuickClick + 0.0005, false);
    sample(kHeldClick, true);
    sample(kHeldClick + 0.12, false);
    std::stable_sort(track.frames.begin(), track.frames.end(),
                     [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    track.write(folder / "cursor.json");
}

// Pixels that show the red ring: red well above green and blue (the screen is grey, the cursor
// black and white, the captions white on black, the background blue-grey).
int redPixels(const tm::Picture& picture) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.at(x, y);
            if (p[0] > 90 && p[0] > p[1] + 50 && p[0] > p[2] + 50) ++count;
        }
    return count;
}

// A click ring shows at each click in every combination of options that draws it: each
// smoothing level (the smoothed tracks are resampled at 50 Hz), with and without zoom,
// background, captions, a larger cursor, either container.
TEST(QuickExportClickRing, ShowsAtEveryClickWhateverTheOptions) {
    using Smoothing = CursorSmoothingLevel;
    struct Case {
        const char* name;
        Smoothing smoothing;
        double cursorScale;
        bool zoom, background, captions;
        QuickExportSettings::Container container;
    } cases[] = {
        {"defaults", Smoothing::cinematic, 1.5, false, false, false, QuickExportSettings::Container::mp4},
        {"light, 2.5x, zoom, background, captions, MOV", Smoothing::light, 2.5, true, true, true,
         QuickExportSettings::Container::mov},
        {"no smoothing", Smoothing::none, 1.5, false, false, false, QuickExportSettings::Container::mp4},
        {"light", Smoothing::light, 1.5, false, false, false, QuickExportSettings::Container::mp4},
        {"smooth with zoom", Smoothing::smooth, 1.5, true, false, false, QuickExportSettings::Container::mp4},
        {"very smooth with background", Smoothing::verySmooth, 1.0, false, true, false,
         QuickExportSettings::Container::mov},
        {"cinematic, everything", Smoothing::cinematic, 2.5, true, true, true,
         QuickExportSettings::Container::mov},
    };
    test::TempDir dir;
    writeClickRecording(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineExportSettings settings;
        settings.cursorRenderMode = CursorRenderMode::overlay;
        settings.cursorSmoothing = c.smoothing;
        settings.cursorScale = c.cursorScale;
        settings.showClickHighlight = true;
        settings.clickHighlightColor = ClickHighlightColor::red;
        settings.backgroundStyle = BackgroundStyle::solidColor;
        QuickExportSettings quick;
        quick.bakeCursor = true;
        quick.mixAudio = false;
        quick.applyZoom = c.zoom;
        quick.applyBackground = c.background;
        quick.burnCaptions = c.captions;
        quick.container = c.container;
        const std::vector<TranscriptCue> cues = {{0.5, 2.0, "Two clicks"}};
        const auto result = QuickExportService().exportMovie(dir.path(), settings, quick, cues);
        EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();

        bool quickRing = false, heldRing = false;
        for (const tm::Picture& picture : tm::readPictures(result.outputURL)) {
            const int red = redPixels(picture);
            if (picture.seconds < kQuickClick - 0.1) {
                EXPECT_LT(red, 10) << "a ring before any click at " << picture.seconds;
            }
            if (picture.seconds >= kQuickClick - 0.1 && picture.seconds <= kQuickClick + 0.4)
                quickRing = quickRing || red >= 10;
            if (picture.seconds >= kHeldClick - 0.1 && picture.seconds <= kHeldClick + 0.4)
                heldRing = heldRing || red >= 10;
        }
        EXPECT_TRUE(quickRing) << "no ring at the quick click";
        EXPECT_TRUE(heldRing) << "no ring at the held click";
        std::filesystem::remove(result.outputURL);
    }
}

}  // namespace
}  // namespace vistrel
