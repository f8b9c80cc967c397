#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "QuickExportTestSupport.h"
#include "TempDir.h"
#include "core/export/cursor/CursorVideoRenderer.h"
#include "core/export/quickexport/QuickExportService.h"
#include "core/media/MovieFacts.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/recording/RecordingRate.h"
#include "core/support/AtomicFile.h"
#include "core/support/Log.h"

// A still screen records as a few pictures (the capture writes only the pictures that changed),
// and a loaded machine's recording has gaps: the quick export still builds a picture at every
// 1 / rate s of the recording, with the cursor, the click ring and the zoom of that time.

namespace vistrel {
namespace {

namespace tm = test::media;
using namespace quickexport_test;

constexpr int kWidth = 160, kHeight = 90;
constexpr double kSeconds = 10;
constexpr double kClicks[] = {1.0, 3.9, 6.8};  // far enough apart for a zoom each

// The colour that marks the movie's picture `index`: never dark (the cursor's body) nor red (the
// ring), and different from its neighbours'.
tm::Rgb markerColour(int index) {
    const auto grey = static_cast<uint8_t>(100 + (index * 37) % 150);
    return {grey, grey, static_cast<uint8_t>(100 + (index * 91) % 150)};
}

// A grey screen whose top-right corner shows which of the movie's pictures it is.
void screenPicture(int index, uint8_t* rgb, int stride, int width, int height) {
    const tm::Rgb marker = markerColour(index);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb + y * stride + x * 3;
            const bool corner = x >= width - 12 && y < 12;
            p[0] = corner ? marker.r : 150, p[1] = corner ? marker.g : 150, p[2] = corner ? marker.b : 150;
        }
}

// The pointer's way in screen points (origin at the bottom left): it moves, rests at each click
// for a while and moves on.
struct Waypoint {
    double time;
    Point position;
};
const Waypoint kWay[] = {{0, {30, 60}},    {0.8, {60, 50}}, {1.8, {60, 50}}, {3.0, {110, 40}},
                         {4.7, {110, 40}}, {6.0, {70, 30}}, {7.6, {70, 30}}, {kSeconds, {40, 55}}};

Point wayAt(double t) {
    for (std::size_t i = 1; i < std::size(kWay); ++i) {
        if (t > kWay[i].time) continue;
        const Waypoint &a = kWay[i - 1], &b = kWay[i];
        const double f = (t - a.time) / (b.time - a.time);
        return {a.position.x + f * (b.position.x - a.position.x),
                a.position.y + f * (b.position.y - a.position.y)};
    }
    return kWay[std::size(kWay) - 1].position;
}

CursorMetadata pointerTrack() {
    CursorMetadata track;
    for (int i = 0; i <= kSeconds * 60; ++i) {
        CursorMetadata::CursorFrame f;
        f.timestamp = i / 60.0;
        f.position = wayAt(f.timestamp);
        for (double click : kClicks) f.isClicking = f.isClicking || std::fabs(f.timestamp - click) < 1e-9;
        track.frames.push_back(f);
    }
    return track;
}

void writeRecordingInfo(const std::filesystem::path& folder, std::optional<double> rate) {
    RecordingInfo info;
    info.displayID = 1;
    info.displayWidth = kWidth;
    info.displayHeight = kHeight;
    info.screenBounds = {{0, 0}, {kWidth, kHeight}};
    info.frameRate = rate;
    writeFileAtomically(recording::RecordingFolder{folder}.recordingInfo(), encodeRecordingInfo(info));
}

// A recording folder: screen.mov with pictures at `pictureTimes` (90 kHz time base, as the
// capture writes it) and a tone over the whole 10 s, the pointer track and the recording's rate.
void writeRecording(const std::filesystem::path& folder, const std::vector<double>& pictureTimes, int rate) {
    tm::MovieSpec spec = movie(kWidth, kHeight, rate, kSeconds, {tone(440)}, screenPicture);
    spec.frameTimes = pictureTimes;
    spec.timescale = 90000;
    tm::makeMovie(folder / "screen.mov", spec);
    writeRecordingInfo(folder, rate);
    pointerTrack().write(folder / "cursor.json");
}

// A still screen at 30 fps: its first picture and the one repeated at the stop.
std::vector<double> stillPictures() { return {0, kSeconds - 1.0 / 30}; }

// 60 fps with the gaps of a loaded machine (0.3 to 1 s without a picture) and the few
// milliseconds of jitter of pictures stamped as they arrive.
std::vector<double> irregularPictures() {
    const double gaps[][2] = {{0.5, 0.8}, {1.6, 2.6}, {3.1, 3.5}, {4.2, 4.9}, {6.4, 7.4}, {8.0, 8.3}};
    const double jitter[] = {0.002, -0.003, 0.0035, 0, -0.0015, 0.004, -0.004};
    std::vector<double> times;
    for (int k = 0; k < kSeconds * 60; ++k) {
        const double t = k / 60.0;
        bool skipped = false;
        for (const auto& gap : gaps) skipped = skipped || (t >= gap[0] && t < gap[1]);
        if (!skipped) times.push_back(std::max(0.0, t + jitter[k % std::size(jitter)]));
    }
    return times;
}

TimelineExportSettings exportSettings() {
    TimelineExportSettings settings;
    settings.cursorSmoothing = CursorSmoothingLevel::none;
    settings.cursorScale = 1;
    settings.showClickHighlight = true;
    settings.clickHighlightColor = ClickHighlightColor::red;
    settings.clickHighlightRadius = 12;
    settings.zoomLevel = 2;
    settings.smartZoom = false;
    return settings;
}

bool dark(const uint8_t* p) { return p[0] < 70 && p[1] < 70 && p[2] < 70; }
bool red(const uint8_t* p) { return p[0] > 90 && p[0] > p[1] + 50 && p[0] > p[2] + 50; }

// The box of the cursor's black body (image pixels, rows downwards); none when no pixel is black.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int height() const { return bottom - top + 1; }
};
std::optional<Box> cursorBody(const tm::Picture& picture) {
    Box box{picture.width, picture.height, -1, -1};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (dark(picture.at(x, y))) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    if (box.right < 0) return std::nullopt;
    return box;
}

int redPixelCount(const tm::Picture& picture) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) count += red(picture.at(x, y));
    return count;
}

using tm::streamEnd;

// The movie has a picture every 1 / rate s over the whole recording, and ends with its sound.
void expectConstantRateToTheEnd(const std::filesystem::path& movie, int rate) {
    const tm::FileFacts facts = tm::probe(movie);
    const tm::StreamFacts* video = facts.firstOf("video");
    const tm::StreamFacts* audio = facts.firstOf("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_NEAR(streamEnd(*video), kSeconds, 1.0 / rate);
    EXPECT_NEAR(streamEnd(*video), streamEnd(*audio), 1.0 / rate);
    EXPECT_NEAR(static_cast<double>(video->packetSeconds.size()), rate * kSeconds, 1);
    std::vector<double> times = video->packetSeconds;
    std::sort(times.begin(), times.end());
    for (std::size_t k = 0; k < times.size(); ++k) ASSERT_NEAR(times[k], double(k) / rate, 1e-3) << k;
}

// The picture of the source that the frame at grid time k / rate shows: the last one whose time,
// taken to the nearest grid time, is not later.
int sourcePictureAt(const std::vector<double>& pictureTimes, int k, int rate) {
    int index = 0;
    for (std::size_t i = 0; i < pictureTimes.size(); ++i)
        if (std::floor(pictureTimes[i] * rate + 0.5) <= k) index = static_cast<int>(i);
    return index;
}

bool showsPicture(const tm::Picture& frame, int index) {
    const uint8_t* p = frame.at(kWidth - 6, 5);
    auto distance = [&](int i) {
        const tm::Rgb c = markerColour(i);
        return std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
    };
    return distance(index) < 30 && (index == 0 || distance(index) < distance(index - 1));
}

struct Source {
    const char* name;
    std::vector<double> pictures;
    int rate;
};

// A still screen (two pictures in 10 s) and a 60 fps recording with gaps: the export has a
// picture every 1 / rate s to the end of the recording, each with the source picture of its time
// (the source's own pictures kept on their grid times), the cursor where the track has it at
// that time, a ring at each press, and the zoom ramping in at each click.
TEST(QuickExportStillScreen, EveryFrameAtTheRecordingsRateWithTheCursorRingsAndZoomOfItsTime) {
    const Source sources[] = {{"still screen", stillPictures(), 30},
                              {"60 fps with gaps", irregularPictures(), 60}};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        test::TempDir dir;
        writeRecording(dir.path(), source.pictures, source.rate);
        const TimelineExportSettings settings = exportSettings();
        QuickExportSettings quick;  // cursor burnt in, audio mixed down

        const auto plain = QuickExportService().exportMovie(dir.path(), settings, quick, {});
        EXPECT_TRUE(plain.warnings.empty()) << plain.warnings.front();
        expectConstantRateToTheEnd(plain.outputURL, source.rate);
        const std::vector<tm::Picture> frames = tm::readPictures(plain.outputURL);

        // Where the renderer puts the track at each frame's time (no smoothing: the recorded
        // positions, blended between samples), in image pixels.
        CursorVideoRenderer::Configuration drawing = CursorVideoRenderer::configurationFor(settings);
        const CursorMetadata drawn{CursorVideoRenderer(drawing).displayTrack(pointerTrack())};
        std::vector<double> offsetsX, offsetsY;
        int wrongPictures = 0;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const double t = double(k) / source.rate;
            wrongPictures += !showsPicture(frames[k], sourcePictureAt(source.pictures, int(k), source.rate));
            const auto body = cursorBody(frames[k]);
            ASSERT_TRUE(body) << "no cursor at " << t;
            const Point p = drawn.position(t)->position;
            offsetsX.push_back(body->left - p.x);
            offsetsY.push_back(body->top - (kHeight - p.y));
        }
        EXPECT_EQ(wrongPictures, 0);
        // The drawn body keeps one offset from the track's point in every frame.
        for (auto* offsets : {&offsetsX, &offsetsY}) {
            std::vector<double> sorted = *offsets;
            std::sort(sorted.begin(), sorted.end());
            const double median = sorted[sorted.size() / 2];
            EXPECT_LT(std::fabs(median), 4);
            for (std::size_t k = 0; k < offsets->size(); ++k)
                EXPECT_NEAR((*offsets)[k], median, 1.5) << "frame " << k << " at " << double(k) / source.rate;
        }
        // A ring from each press for 0.45 s, none elsewhere.
        for (double click : kClicks) {
            bool ring = false;
            for (std::size_t k = 0; k < frames.size(); ++k) {
                const double t = double(k) / source.rate;
                if (t >= click && t <= click + 0.3) ring = ring || redPixelCount(frames[k]) >= 10;
            }
            EXPECT_TRUE(ring) << "no ring at the press at " << click;
        }
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const double t = double(k) / source.rate;
            const bool nearPress = std::any_of(std::begin(kClicks), std::end(kClicks),
                                               [&](double c) { return t >= c - 0.05 && t <= c + 0.5; });
            if (!nearPress) {
                EXPECT_LT(redPixelCount(frames[k]), 10) << "a ring at " << t;
            }
        }

        // With zoom: the cursor's body grows to twice its height over the 0.4 s after each click.
        quick.applyZoom = true;
        const auto zoomed = QuickExportService().exportMovie(dir.path(), settings, quick, {});
        expectConstantRateToTheEnd(zoomed.outputURL, source.rate);
        const std::vector<tm::Picture> zoomFrames = tm::readPictures(zoomed.outputURL);
        const double plainHeight = cursorBody(frames[0])->height();
        auto scaleAt = [&](double t) {
            const std::size_t k = static_cast<std::size_t>(std::lround(t * source.rate));
            const auto body = cursorBody(zoomFrames.at(k));
            return body ? body->height() / plainHeight : 0.0;
        };
        for (double click : kClicks) {
            SCOPED_TRACE("click at " + std::to_string(click));
            EXPECT_NEAR(scaleAt(click - 0.1), 1, 0.12);
            EXPECT_GT(scaleAt(click + 0.2), 1.2);  // half-way up the ramp
            EXPECT_LT(scaleAt(click + 0.2), 1.8);
            double previous = 0;
            for (double t = click; t <= click + 0.45; t += 0.1) {
                EXPECT_GE(scaleAt(t), previous - 0.1) << "the zoom went back at " << t;
                previous = std::max(previous, scaleAt(t));
            }
            for (double t : {click + 0.5, click + 0.7}) EXPECT_NEAR(scaleAt(t), 2, 0.2) << t;
        }
    }
}

// The pointer on a monitor left of the recorded one, pressing there, then back on the recorded
// screen pressing again: the cursor waits on the left edge and draws no ring for the press beside
// the recording; the press on the recording has its ring.
TEST(QuickExportStillScreen, APressOnAnotherMonitorDrawsNoRingWhileTheCursorWaitsOnTheEdge) {
    test::TempDir dir;
    tm::makeMovie(dir / "screen.mov", movie(kWidth, kHeight, 30, 4, {}, screenPicture));
    writeRecordingInfo(dir.path(), 30);
    CursorMetadata track;
    for (int i = 0; i <= 4 * 60; ++i) {
        CursorMetadata::CursorFrame f;
        f.timestamp = i / 60.0;
        f.position = f.timestamp < 2 ? Point{-300, 45} : Point{80, 45};
        f.isClicking = i == 60 || i == 150;  // at 1 s beside the recording, at 2.5 s on it
        track.frames.push_back(f);
    }
    track.write(dir / "cursor.json");
    QuickExportSettings quick;
    quick.mixAudio = false;
    const auto result = QuickExportService().exportMovie(dir.path(), exportSettings(), quick, {});
    const auto frames = tm::readPictures(result.outputURL);
    ASSERT_EQ(frames.size(), 120u);
    bool ringOnTheRecording = false;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const double t = k / 30.0;
        if (t < 2) {
            const auto body = cursorBody(frames[k]);
            ASSERT_TRUE(body) << t;
            EXPECT_LE(body->left, 1) << "the cursor left the edge at " << t;
            EXPECT_LT(redPixelCount(frames[k]), 10) << "a ring beside the recording at " << t;
        }
        if (t >= 2.5 && t <= 2.8) ringOnTheRecording = ringOnTheRecording || redPixelCount(frames[k]) >= 10;
    }
    EXPECT_TRUE(ringOnTheRecording);
}

// The rate the pictures are built at: the recording's own; without one, a movie of pictures at
// regular times keeps its rate, and a movie of changed pictures alone (a still screen, or a
// loaded machine's recording) is built at the capture engine's 50 fps.
TEST(QuickExportStillScreen, TheRateComesFromTheRecordingElseFromARegularMovieElseTheCaptureRate) {
    auto facts = [](media::Rational average, media::Rational base) {
        media::MovieFacts m;
        m.video = media::VideoStreamInfo{};
        m.video->frameRate = average;
        m.video->baseFrameRate = base;
        return m;
    };
    auto info = [](std::optional<double> rate) {
        RecordingInfo i;
        i.frameRate = rate;
        return std::optional<RecordingInfo>(i);
    };
    const media::MovieFacts regular20 = facts({20, 1}, {20, 1});
    const media::MovieFacts still = facts({8, 43}, {15, 161});         // two pictures in 10.7 s
    const media::MovieFacts loaded = facts({18, 1}, {60, 1});          // 60 fps averaging 18
    const media::MovieFacts ntsc = facts({2997, 100}, {30000, 1001});  // 29.97 at regular times
    const media::MovieFacts timeBase = facts({90000, 1}, {90000, 1});  // a time base read as a rate
    struct Case {
        const char* name;
        std::optional<RecordingInfo> info;
        media::MovieFacts screen;
        media::Rational rate;
    } cases[] = {
        {"recorded 30", info(30), still, {30, 1}},
        {"recorded 29.97", info(29.97), regular20, {2997, 100}},
        {"recorded 0", info(0), regular20, {20, 1}},
        {"recorded 1000", info(1000), still, {50, 1}},
        {"no rate, regular movie", info(std::nullopt), regular20, {20, 1}},
        {"no file, regular movie", std::nullopt, ntsc, {30000, 1001}},
        {"no file, still screen", std::nullopt, still, {50, 1}},
        {"no file, loaded machine", std::nullopt, loaded, {50, 1}},
        {"no file, time base", std::nullopt, timeBase, {50, 1}},
        {"no file, no video", std::nullopt, media::MovieFacts{}, {50, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(recording::exportFrameRate(c.info, c.screen), c.rate) << c.name;
}

// An older recording folder without a rate: its still screen is exported at 50 fps.
TEST(QuickExportStillScreen, AnOlderFolderWithoutARateIsExportedAtTheCaptureRate) {
    test::TempDir dir;
    tm::MovieSpec spec = movie(kWidth, kHeight, 50, 2, {tone(440)}, screenPicture);
    spec.frameTimes = {0, 2 - 1.0 / 50};
    spec.timescale = 90000;
    tm::makeMovie(dir / "screen.mov", spec);
    writeRecordingInfo(dir.path(), std::nullopt);
    QuickExportSettings quick;
    quick.bakeCursor = false;
    const auto result = QuickExportService().exportMovie(dir.path(), {}, quick, {});
    const tm::FileFacts facts = tm::probe(result.outputURL);
    EXPECT_NEAR(static_cast<double>(facts.firstOf("video")->packetSeconds.size()), 100, 1);
    EXPECT_NEAR(streamEnd(*facts.firstOf("video")), 2, 1.0 / 50);
}

// The log of the export names the rate the cursor movie is built at (the recording's, not the
// still screen's average of a picture every few seconds) and the movie's size as a person reads
// it (not "0 MB" for a few kilobytes).
TEST(QuickExportStillScreen, TheLogNamesTheRateTheMovieIsBuiltAtAndAReadableSize) {
    test::TempDir dir;
    writeRecording(dir.path(), stillPictures(), 30);
    std::vector<std::string> logged;
    const log::Sink previous = log::setSink([&](const log::Entry& e) { logged.push_back(e.message); });
    const auto result = QuickExportService().exportMovie(dir.path(), exportSettings(), QuickExportSettings{}, {});
    log::setSink(previous);
    ASSERT_TRUE(std::filesystem::exists(result.outputURL));
    const auto line = [&](const std::string& start) {
        const auto found = std::find_if(logged.begin(), logged.end(),
                                        [&](const std::string& m) { return m.starts_with(start); });
        return found == logged.end() ? std::string() : *found;
    };
    EXPECT_TRUE(line("📐 Video: ").starts_with("📐 Video: 160x90 @ 30.0fps, duration: ")) << line("📐 Video: ");
    const std::string output = line("✅ Output: ");
    ASSERT_FALSE(output.empty());
    EXPECT_TRUE(output.ends_with(" KB")) << output;
    EXPECT_NE(output, "✅ Output: 0 KB");
}

}  // namespace
}  // namespace vistrel
