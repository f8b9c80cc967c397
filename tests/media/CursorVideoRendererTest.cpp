#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <csignal>

#include "TempDir.h"
#include "core/export/cursor/CursorSprite.h"
#include "core/export/cursor/CursorVideoRenderer.h"
#include "core/media/MediaError.h"
#include "core/support/Log.h"
#include "media/TestMedia.h"

using namespace vistrel;
namespace fx = vistrel::test::media;

namespace {

CursorMetadata::CursorFrame sample(double t, double x, double y, bool clicking = false) {
    CursorMetadata::CursorFrame f;
    f.timestamp = t;
    f.position = {x, y};
    f.isClicking = clicking;
    return f;
}

CursorVideoRenderer::Configuration smallLayer(int fps = 50) {
    CursorVideoRenderer::Configuration c;
    c.frameRate = fps;
    c.resolution = {320, 180};
    c.screenBounds = Rect{{0, 0}, {320, 180}};
    c.cursorScale = 1.0;
    c.smoothingLevel = CursorSmoothingLevel::none;
    return c;
}

QImage transparent() {
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

}  // namespace

TEST(CursorDrawing, RippleTimingAndLook) {
    CursorVideoRenderer renderer(smallLayer());
    renderer.configuration.showKeyboardShortcuts = false;
    // Cursor at (160, 90) in track space = pixel row 90; the button goes down at 0.5 s.
    std::map<int, QImage> frames;
    for (int i = 0; i <= 50; ++i) {
        double t = i / 50.0;
        CursorMetadata::State state{{160, 90}, CursorType::arrow, t >= 0.5, 0};
        QImage image = transparent();
        QPainter painter(&image);
        renderer.composeFrame(painter, 320, 180, t, state);
        painter.end();
        frames[i] = image;
    }
    // Left of the hot spot: inside the inner disc (radius 30) but clear of the sprite.
    EXPECT_EQ(alphaAt(frames[24], 145, 90), 0);                // before the press
    EXPECT_NEAR(alphaAt(frames[25], 145, 90), 0.45 * 255, 6);  // the press frame: disc at 0.45
    EXPECT_NEAR(alphaAt(frames[25], 130, 90), 0.6 * 255, 50);  // ring at radius r with alpha 0.6
    EXPECT_EQ(alphaAt(frames[33], 145, 90), 0);                // disc gone after a third (0.16 s)
    EXPECT_GT(alphaAt(frames[30], 160 - 54, 90), 0);           // ring growing (radius ≈ 54 at 0.1 s)
    for (int i = 48; i <= 50; ++i)                             // ripple over after 0.45 s
        for (int dx : {-30, -45, -60, -72}) EXPECT_EQ(alphaAt(frames[i], 160 + dx, 90), 0) << i << " " << dx;

    CursorVideoRenderer off(smallLayer());
    off.configuration.showClickHighlight = false;
    QImage image = transparent();
    QPainter painter(&image);
    off.composeFrame(painter, 320, 180, 0.5, {{160, 90}, CursorType::arrow, true, 0});
    EXPECT_EQ(alphaAt(image, 145, 90), 0);
    EXPECT_TRUE(off.activeClickStartTime.has_value());  // the state still follows the button
}

TEST(CursorDrawing, ShortcutBadgeTiming) {
    CursorVideoRenderer renderer(smallLayer());
    renderer.configuration.showClickHighlight = false;
    renderer.keyboardEvents = {{1.0, "Ctrl+C"}};
    // Cursor low on the picture so the badge above it is fully inside.
    const CursorMetadata::State state{{160, 40}, CursorType::arrow, false, 0};
    // The badge's lower edge is 40 px above the cursor: row 180 - 80 = 100; sample 3 px inside its
    // left edge, half-way up.
    QFont font;
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance("Ctrl+C"), h = metrics.height();
    const int x = static_cast<int>(160 - (w + 28) / 2 + 3), y = static_cast<int>(100 - (h + 16) / 2);
    std::map<int, int> alpha;
    for (int i = 0; i <= 130; ++i) {
        QImage image = transparent();
        QPainter painter(&image);
        renderer.composeFrame(painter, 320, 180, i / 50.0, state);
        painter.end();
        alpha[i] = alphaAt(image, x, y);
    }
    EXPECT_EQ(alpha[49], 0);
    EXPECT_EQ(alpha[50], 0);  // 1.00 s: opacity 0
    EXPECT_GT(alpha[52], 0);
    EXPECT_LT(alpha[52], 150);
    for (int i : {57, 80, 102}) EXPECT_NEAR(alpha[i], 0.75 * 255, 2) << i;  // 1.14 … 2.04 s: full
    EXPECT_LT(alpha[110], 150);                                             // fading out
    EXPECT_EQ(alpha[121], 0);                                               // 2.42 s: gone
}

TEST(CursorDrawing, LaterShortcutReplacesTheBadgeAndTwoInOneFrameShowTheLast) {
    CursorVideoRenderer renderer(smallLayer());
    renderer.keyboardEvents = {{1.0, "A"}, {1.005, "B"}, {1.5, "C"}};
    EXPECT_FALSE(renderer.keyboardBadgeState(0.98));
    auto at102 = renderer.keyboardBadgeState(1.02);
    ASSERT_TRUE(at102);
    EXPECT_EQ(at102->first, "B");
    EXPECT_NEAR(at102->second, 0.015 / 1.4, 1e-9);
    auto at16 = renderer.keyboardBadgeState(1.6);
    ASSERT_TRUE(at16);
    EXPECT_EQ(at16->first, "C");
    EXPECT_FALSE(renderer.keyboardBadgeState(2.95));
}

TEST(CursorDrawing, PointsMapToPixelsWithTheOriginAtTheBottomAndClampToTheEdges) {
    CursorVideoRenderer renderer(smallLayer());
    renderer.configuration.screenBounds = Rect{{100, 50}, {640, 360}};  // twice the video's size
    struct Case {
        Point point;
        int64_t x, y;  // expected pixel in track space (1/64 px)
    } cases[] = {{{420, 230}, 160 * 64, 90 * 64},
                 {{100, 50}, 0, 0},
                 {{-500, 2000}, 0, 180 * 64},
                 {{740, 410}, 320 * 64, 180 * 64}};
    for (const auto& c : cases) {
        QImage image = transparent();
        QPainter painter(&image);
        auto look = renderer.composeFrame(painter, 320, 180, 0, {c.point, CursorType::arrow, false, 0});
        EXPECT_EQ(look.x, c.x);
        EXPECT_EQ(look.y, c.y);
    }
    // The sprite's hot spot lands on the pixel: track y 90 → row 90 from the top of a 180-row frame.
    QImage image = transparent();
    QPainter painter(&image);
    renderer.configuration.cursorScale = 2;
    renderer.composeFrame(painter, 320, 180, 0,
                          {{420, 230 + 40}, CursorType::arrow, false, 0});  // track y 110
    painter.end();
    EXPECT_GT(alphaAt(image, 162, 74), 200);  // just inside the arrow's tip, below-right of (160, 70)
    EXPECT_EQ(alphaAt(image, 150, 60), 0);
}

// A screen of another shape than the picture takes only part of it (the timeline fits it into
// its frame): the bounds map onto that area, and a cursor beyond them waits on its edge.
TEST(CursorDrawing, PointsMapIntoTheScreenAreaAndClampToItsEdges) {
    CursorVideoRenderer renderer(smallLayer());
    renderer.configuration.screenBounds = Rect{{1920, 0}, {640, 540}};
    renderer.configuration.screenArea = Rect{{53.3, 0}, {213.4, 180}};  // 640 × 540 fitted into 320 × 180
    const double s = 180.0 / 540;
    struct Case {
        Point point;
        double x, y;  // expected pixel in track space
    } cases[] = {{{1920 + 120, 130}, 53.3 + 120 * s, 130 * s},
                 {{1920, 0}, 53.3, 0},
                 {{2560, 540}, 53.3 + 213.4, 180},
                 {{1000, 300}, 53.3, 300 * s},  // on the monitor to the left
                 {{3000, -50}, 53.3 + 213.4, 0}};
    for (const auto& c : cases) {
        QImage image = transparent();
        QPainter painter(&image);
        auto look = renderer.composeFrame(painter, 320, 180, 0, {c.point, CursorType::arrow, false, 0});
        EXPECT_NEAR(look.x / 64.0, c.x, 1.0 / 64) << c.point.x << ", " << c.point.y;
        EXPECT_NEAR(look.y / 64.0, c.y, 1.0 / 64) << c.point.x << ", " << c.point.y;
    }
}

namespace {

// The columns and rows of a picture that hold anything opaque.
struct OpaqueBox {
    int left = 0, right = -1, top = 0, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
OpaqueBox opaqueBox(const fx::Picture& picture) {
    OpaqueBox box{picture.width, -1, picture.height, -1};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y)[3] > 128) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

}  // namespace

TEST(CursorVideoRenderer, TheSpriteIsDrawnAtTheRecordedDesktopsScale) {
    // The same track on a desktop drawn at 1× and at 2×: the pointer was twice as large on the
    // second, and so is the drawn one, its tip still on the pointer's position.
    test::TempDir dir;
    CursorMetadata track{{sample(0, 100, 150), sample(1, 100, 150)}};
    std::vector<OpaqueBox> boxes;
    for (double scale : {1.0, 2.0}) {
        CursorVideoRenderer::Configuration config = smallLayer(10);
        config.cursorScale = 1.5;
        config.displayScale = scale;
        config.showKeyboardShortcuts = false;
        CursorVideoRenderer renderer(config);
        const auto movie = dir / ("cursor-" + std::to_string(static_cast<int>(scale)) + ".mov");
        renderer.render(track, 0.2, movie);
        const auto pictures = fx::readPictures(movie);
        ASSERT_EQ(pictures.size(), 2u);
        boxes.push_back(opaqueBox(pictures[1]));
    }
    ASSERT_GT(boxes[0].width(), 10);
    EXPECT_NEAR(boxes[1].width(), 2 * boxes[0].width(), 2);
    EXPECT_NEAR(boxes[1].height(), 2 * boxes[0].height(), 2);
    // The hot spot stays on (100, 150), row 30 of the 180-row picture: only the white rim,
    // 1.5 px at 1× (times the sprite's scale), reaches above and left of it.
    for (size_t i = 0; i < boxes.size(); ++i) {
        const double rim = 1.5 * 1.5 * static_cast<double>(i + 1);
        EXPECT_LE(boxes[i].left, 100);
        EXPECT_GE(boxes[i].left, 100 - rim - 1);
        EXPECT_LE(boxes[i].top, 30);
        EXPECT_GE(boxes[i].top, 30 - rim - 1);
    }
}

TEST(CursorVideoRenderer, BoundsInferenceFromScreensAndActivity) {
    CursorVideoRenderer renderer(smallLayer());
    renderer.setScreens({Rect{{0, 0}, {1920, 1080}}, Rect{{1920, 0}, {1280, 1024}}});
    CursorMetadata fits{{sample(0, 1930, 20), sample(1, 3000, 900)}};
    EXPECT_EQ(renderer.inferScreenBounds(fits), (Rect{{1920, 0}, {1280, 1024}}));
    CursorMetadata nearEdge{{sample(0, -40, -30), sample(1, 1000, 1100)}};  // within 50 points of the first
    EXPECT_EQ(renderer.inferScreenBounds(nearEdge), (Rect{{0, 0}, {1920, 1080}}));
    CursorMetadata spread{
        {sample(0, 100, 100), sample(1, 2000, 100), sample(2, 2100, 200), sample(3, 5000, 5000)}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(renderer.inferScreenBounds(spread), (Rect{{1920, 0}, {1280, 1024}}));
    // The box of every position, then the screen with the count of positions it holds.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "📊 Cursor bounding box: x=100.0-5000.0, y=100.0-5000.0, size=4900.0x4900.0\n"
              "📺 Detected screen by most cursor activity (2 frames): (1920.0, 0.0, 1280.0, 1024.0)\n");
    renderer.setScreens({});
    CursorMetadata box{{sample(0, 0, 0), sample(1, 100, 10)}};
    Rect estimate = renderer.inferScreenBounds(box);  // 110 × 11, widened to 16:9 → 110 × 61.875
    EXPECT_NEAR(estimate.size.width, 110, 1e-9);
    EXPECT_NEAR(estimate.size.height, 110 / (320.0 / 180), 1e-9);
    EXPECT_NEAR(estimate.origin.x + estimate.size.width / 2, 50, 1e-9);
    EXPECT_EQ(renderer.inferScreenBounds(CursorMetadata{}), (Rect{{0, 0}, {320, 180}}));
    // Every sample at one point: no area to map from; a box of the video's size around it.
    CursorMetadata still{{sample(0, 500, 400), sample(1, 500, 400), sample(2, 500, 400)}};
    Rect fallback = renderer.inferScreenBounds(still);
    EXPECT_EQ(fallback, (Rect{{340, 310}, {320, 180}}));
}

TEST(CursorVideoRenderer, LayerMovieIsProRes4444WithAlphaTheRightSizeAndFrameTimes) {
    test::TempDir dir;
    dir.write("keyboard_events.json", R"({"events":[{"timestamp":1.2,"combo":"Ctrl+S"}]})");
    CursorVideoRenderer::Configuration config = smallLayer(10);
    config.screenBounds.reset();  // the still track below has no area: the fallback box centres it
    CursorVideoRenderer renderer(config);
    renderer.setScreens({});
    CursorMetadata track{
        {sample(0, 500, 400), sample(0.5, 500, 400, true), sample(0.6, 500, 400), sample(2, 500, 400)}};
    std::vector<double> reports;
    renderer.render(track, 2.55, dir / "cursor.mov", [&](double f) { reports.push_back(f); });

    fx::FileFacts facts = fx::probe(dir / "cursor.mov");
    const fx::StreamFacts* v = facts.firstOf("video");
    ASSERT_TRUE(v);
    EXPECT_EQ(facts.count("video"), 1);
    EXPECT_EQ(facts.streams.size(), 1u);
    EXPECT_EQ(v->codec, "prores");
    EXPECT_EQ(v->codecTag, "ap4h");
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 180);
    EXPECT_EQ(v->colorPrimaries, 1);
    EXPECT_EQ(v->colorTransfer, 1);
    EXPECT_EQ(v->colorMatrix, 1);
    ASSERT_EQ(v->packetSeconds.size(), 25u);  // floor(2.55 × 10)
    for (int i = 0; i < 25; ++i) EXPECT_NEAR(v->packetSeconds[i], i / 10.0, 1e-9);
    EXPECT_NEAR(facts.duration, 2.5, 1e-6);
    // Still cursor, no ripple or badge: the same packet again; the badge fading in changes it.
    EXPECT_EQ(v->packetHashes[8], v->packetHashes[9]);
    EXPECT_EQ(v->packetHashes[9], v->packetHashes[11]);
    EXPECT_NE(v->packetHashes[12], v->packetHashes[13]);

    auto pictures = fx::readPictures(dir / "cursor.mov");
    ASSERT_EQ(pictures.size(), 25u);
    const auto& first = pictures[0];
    EXPECT_EQ(first.at(0, 0)[3], 0);
    EXPECT_EQ(first.at(319, 179)[3], 0);
    EXPECT_EQ(first.at(100, 30)[3], 0);
    EXPECT_GT(first.at(161, 95)[3], 200);  // the arrow just below-right of the centre (160, 90)
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
    for (double r : reports) EXPECT_TRUE(r > 0 && r <= 1);
    // The badge of the shortcut at 1.2 s is there at 1.5 s and not at 1.0 s.
    auto badgeAlpha = [&](int frame) {
        int best = 0;
        for (int x = 100; x < 220; ++x) best = std::max<int>(best, pictures[frame].at(x, 90 - 40 - 14)[3]);
        return best;
    };
    EXPECT_EQ(badgeAlpha(10), 0);
    EXPECT_GT(badgeAlpha(15), 150);
}

// The timeline's cursor layer of a pointer on the monitor left of the recorded one: the cursor
// waits on the left edge, and its press there draws no ring; the press back on the recording
// does. Only the sprite and the ring are opaque here, so any opaque pixel away from the sprite
// is the ring.
TEST(CursorVideoRenderer, APressOnAnotherMonitorDrawsNoRingInTheLayer) {
    test::TempDir dir;
    CursorVideoRenderer renderer(smallLayer(10));
    renderer.configuration.clickHighlightRadius = 20;
    CursorMetadata track;  // sampled 60 times a second, as recorded
    for (int i = 0; i <= 240; ++i)
        track.frames.push_back(sample(i / 60.0, i < 120 ? -400 : 160, 90, i == 60 || i == 180));
    renderer.render(track, 4, dir / "cursor.mov");
    const auto pictures = fx::readPictures(dir / "cursor.mov");
    ASSERT_EQ(pictures.size(), 40u);
    // Left of where the sprite is: opaque only where a ring is drawn.
    auto ringAt = [&](int frame, int x) {
        int opaque = 0;
        for (int dx = -3; dx <= 3; ++dx)
            for (int y = 60; y <= 120; ++y) opaque += pictures[frame].at(x + dx, y)[3] > 40;
        return opaque > 0;
    };
    for (int frame = 10; frame <= 14; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_GT(pictures[frame].at(2, 96)[3], 200);  // the arrow, its tip on the left edge
        for (int x : {30, 45, 60}) EXPECT_FALSE(ringAt(frame, x)) << x;
    }
    bool ring = false;
    for (int frame = 30; frame <= 33; ++frame)
        ring = ring || ringAt(frame, 160 - 20) || ringAt(frame, 160 - 35);
    EXPECT_TRUE(ring);
}

TEST(CursorVideoRenderer, EmptyTrackGivesTransparentFramesAndNoProgress) {
    test::TempDir dir;
    CursorVideoRenderer renderer(smallLayer(10));
    int reports = 0;
    renderer.render(CursorMetadata{}, 0.5, dir / "cursor.mov", [&](double) { ++reports; });
    EXPECT_EQ(reports, 0);
    auto pictures = fx::readPictures(dir / "cursor.mov");
    ASSERT_EQ(pictures.size(), 5u);
    for (const auto& p : pictures)
        for (size_t i = 3; i < p.rgba.size(); i += 4) ASSERT_EQ(p.rgba[i], 0);

    CursorVideoRenderer none(smallLayer(10));
    none.render(CursorMetadata{}, 0.05, dir / "short.mov");  // shorter than one frame: no frames
    EXPECT_TRUE(std::filesystem::exists(dir / "short.mov"));
    EXPECT_THROW(none.render(CursorMetadata{}, NAN, dir / "bad.mov"), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.mov"));
}

TEST(CursorVideoRenderer, CancelledRenderLeavesNothing) {
    test::TempDir dir;
    CursorVideoRenderer renderer(smallLayer(50));
    std::stop_source stop;
    CursorMetadata track{{sample(0, 10, 10), sample(2, 300, 170)}};
    EXPECT_THROW(renderer.render(
                     track, 2, dir / "cursor.mov",
                     [&](double f) {
                         if (f > 0.3) stop.request_stop();
                     },
                     stop.get_token()),
                 media::CancelledError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CursorBurnIn, DrawsOverEveryFrameKeepsTimesPadsOddSizesAndCopiesAudio) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.width = 161;
    spec.height = 91;
    spec.fps = 10;
    spec.seconds = 1.0;
    spec.videoCodec = "png";
    spec.picture = [](int, uint8_t* rgb, int stride, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rgb[y * stride + x * 3] = 200, rgb[y * stride + x * 3 + 1] = 200,
                                     rgb[y * stride + x * 3 + 2] = 200;
    };
    spec.audio = {fx::ToneSpec{}};
    fx::makeMovie(dir / "screen.mov", spec);

    CursorVideoRenderer::Configuration config = smallLayer(50);
    config.screenBounds = Rect{{0, 0}, {161, 91}};
    CursorVideoRenderer renderer(config);
    CursorMetadata track{{sample(0, 80, 45), sample(1, 80, 45)}};
    std::vector<double> reports;
    renderer.renderComposite(track, dir / "screen.mov", dir / "quickexport_tmp_cursor.mov",
                             [&](double f) { reports.push_back(f); });

    fx::FileFacts source = fx::probe(dir / "screen.mov");
    fx::FileFacts out = fx::probe(dir / "quickexport_tmp_cursor.mov");
    const fx::StreamFacts* v = out.firstOf("video");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->codec, "h264");
    EXPECT_EQ(v->profile, "High");
    EXPECT_EQ(v->width, 162);
    EXPECT_EQ(v->height, 92);
    std::vector<double> times = v->packetSeconds;
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, source.firstOf("video")->packetSeconds);
    ASSERT_TRUE(out.firstOf("audio"));
    EXPECT_EQ(out.firstOf("audio")->packetHashes, source.firstOf("audio")->packetHashes);
    EXPECT_EQ(reports, (std::vector<double>{0.95, 1.0}));

    auto pictures = fx::readPictures(dir / "quickexport_tmp_cursor.mov");
    ASSERT_EQ(pictures.size(), 10u);
    for (const auto& p : pictures) {
        EXPECT_NEAR(p.at(10, 10)[0], 200, 6);  // the source picture
        EXPECT_LT(p.at(83, 54)[0], 60);        // inside the black arrow below-right of its tip at (80, 46)
    }
}

TEST(CursorBurnIn, ADamagedSourceFailsAndLeavesNoOutput) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.fps = 25;
    spec.seconds = 2.0;
    spec.fastStart = true;
    spec.picture = [](int i, uint8_t* rgb, int stride, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                rgb[y * stride + x] = static_cast<uint8_t>((x * 7919 + y * 104729 + i * 31) % 251);
    };
    fx::makeMovie(dir / "screen.mov", spec);
    std::filesystem::resize_file(dir / "screen.mov", std::filesystem::file_size(dir / "screen.mov") / 2);
    CursorVideoRenderer renderer(smallLayer());
    EXPECT_THROW(renderer.renderComposite(CursorMetadata{{sample(0, 10, 10)}}, dir / "screen.mov",
                                          dir / "quickexport_tmp_cursor.mov"),
                 media::MediaError);
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
}

// The destination fills up after a few frames (files may not grow beyond 200 kB in this process
// for a moment): the writer's failure ends the run with an error that names the file and the
// cause, which the renderer leaves to its caller to report (no line of its own, none without the
// cause), and nothing is left under the destination's name.
TEST(CursorBurnIn, AFrameThatCannotBeAppendedEndsTheRunWithTheFileAndTheCause) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.fps = 25;
    spec.seconds = 4.0;
    spec.videoCodec = "png";
    spec.picture = [](int i, uint8_t* rgb, int stride, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                rgb[y * stride + x] = static_cast<uint8_t>((x * 7919 + y * 104729 + i * 31) % 251);
    };
    fx::makeMovie(dir / "screen.mov", spec);
    std::vector<std::string> logged;
    auto previousSink = log::setSink([&](const log::Entry& e) { logged.push_back(e.message); });
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 200 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string failure;
    try {
        CursorVideoRenderer renderer(smallLayer());
        renderer.renderComposite(CursorMetadata{{sample(0, 10, 10)}}, dir / "screen.mov", dir / "out.mov");
    } catch (const std::exception& e) {
        failure = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    log::setSink(previousSink);

    EXPECT_EQ(failure, "Could not write " + (dir / "out.mov").string() + ": File too large");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mov"));
    for (const std::string& line : logged)
        EXPECT_TRUE(line.find("⚠️") == std::string::npos && line.find("❌") == std::string::npos) << line;
}

// A source whose picture no decoder here can read: the reader cannot start, which is said in the
// log, and the run fails as a set-up failure before anything is written.
TEST(CursorBurnIn, AReaderThatCannotStartIsLoggedAsASetUpFailure) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.fps = 10;
    spec.seconds = 0.5;
    fx::makeMovie(dir / "screen.mov", spec);
    // The video's sample description names a codec nobody knows.
    std::string bytes = test::readFile(dir / "screen.mov");
    const auto at = bytes.find("avc1");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, "zzzz");
    dir.write("screen.mov", bytes);

    std::vector<std::string> logged;
    auto previousSink = log::setSink([&](const log::Entry& e) { logged.push_back(e.message); });
    CursorVideoRenderer renderer(smallLayer());
    try {
        renderer.renderComposite(CursorMetadata{{sample(0, 10, 10)}}, dir / "screen.mov", dir / "out.mov");
        ADD_FAILURE() << "the render went through";
    } catch (const CursorVideoRenderer::CursorRenderError& e) {
        EXPECT_EQ(e.kind(), CursorVideoRenderer::CursorRenderError::Kind::writerSetupFailed);
    }
    log::setSink(previousSink);
    EXPECT_NE(
        std::find_if(logged.begin(), logged.end(),
                     [](const std::string& line) { return line.starts_with("❌ Failed to start reader: "); }),
        logged.end())
        << ::testing::PrintToString(logged);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mov"));
}

TEST(CursorBurnIn, ProgressStaysWithinZeroAndOneAndNeverGoesBack) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.fps = 60;
    spec.seconds = 2.0;  // 120 frames: reports after 50 and 100 frames, then 0.95 and 1
    fx::makeMovie(dir / "screen.mov", spec);
    CursorVideoRenderer renderer(smallLayer());
    std::vector<double> reports;
    renderer.renderComposite(CursorMetadata{{sample(0, 10, 10)}}, dir / "screen.mov", dir / "out.mov",
                             [&](double f) { reports.push_back(f); });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_NEAR(reports[0], 50.0 / 120 * 0.8, 1e-9);
    EXPECT_NEAR(reports[1], 100.0 / 120 * 0.8, 1e-9);
    EXPECT_EQ(reports[2], 0.95);
    EXPECT_EQ(reports[3], 1.0);
}

// A BT.709 4:2:0 source (what the capture records) has the cursor laid over its decoded samples;
// an RGB source is drawn on as BGRA pictures. Both show the same picture: the ripple, the sprite and
// the shortcut badge whole, and the rest of the frame untouched.
TEST(CursorBurnIn, EncoderPicturesAndBgraPicturesShowTheSameCursor) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "direct");
    std::filesystem::create_directories(dir / "bgra");
    fx::MovieSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.fps = 10;
    spec.seconds = 1.0;
    spec.picture = [](int, uint8_t* rgb, int stride, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = rgb + y * stride + x * 3;
                p[0] = static_cast<uint8_t>(60 + x / 4), p[1] = static_cast<uint8_t>(90 + y / 3), p[2] = 140;
            }
    };
    fx::makeMovie(dir / "direct" / "screen.mov", spec);  // H.264 4:2:0, BT.709
    spec.videoCodec = "png";
    fx::makeMovie(dir / "bgra" / "screen.mov", spec);
    CursorMetadata track{
        {sample(0, 160, 60), sample(0.3, 160, 60, true), sample(0.4, 160, 60), sample(1, 160, 60)}};

    std::vector<std::vector<fx::Picture>> outputs;
    for (const char* kind : {"direct", "bgra"}) {
        dir.write(std::string(kind) + "/keyboard_events.json",
                  R"({"events":[{"timestamp":0.2,"combo":"⌘S"}]})");
        CursorVideoRenderer::Configuration config = smallLayer(10);
        config.screenBounds = Rect{{0, 0}, {320, 180}};
        CursorVideoRenderer renderer(config);
        renderer.renderComposite(track, dir / kind / "screen.mov", dir / kind / "out.mov");
        outputs.push_back(fx::readPictures(dir / kind / "out.mov"));
        ASSERT_EQ(outputs.back().size(), 10u);
    }
    const auto source = fx::readPictures(dir / "bgra" / "screen.mov");
    for (std::size_t f = 0; f < 10; ++f) {
        int changedDirect = 0, changedBgra = 0;
        double difference = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320; ++x) {
                auto changed = [&](const fx::Picture& p) {
                    int d = 0;
                    for (int c = 0; c < 3; ++c)
                        d = std::max(d, std::abs(p.at(x, y)[c] - source[f].at(x, y)[c]));
                    return d > 24;
                };
                changedDirect += changed(outputs[0][f]);
                changedBgra += changed(outputs[1][f]);
                for (int c = 0; c < 3; ++c)
                    difference += std::abs(outputs[0][f].at(x, y)[c] - outputs[1][f].at(x, y)[c]);
            }
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_GT(changedBgra, 100);  // the sprite at least; the ripple and the badge in some frames
        EXPECT_NEAR(changedDirect, changedBgra, changedBgra * 0.1 + 10);
        EXPECT_LT(difference / (320 * 180 * 3), 1.5);
    }
}
