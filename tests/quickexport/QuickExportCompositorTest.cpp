#include "core/export/quickexport/QuickExportCompositor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <csignal>

#include "QuickExportTestSupport.h"
#include "TempDir.h"
#include "core/media/Image.h"
#include "core/media/MediaError.h"
#include "core/media/MovieWriter.h"
#include "core/support/Log.h"

namespace vistrel {
namespace {

using Compositor = QuickExportCompositor;
namespace tm = test::media;
using namespace quickexport_test;

Compositor::Configuration baseConfiguration(double width = 320, double height = 180) {
    Compositor::Configuration c;
    c.outputSize = {width, height};
    c.fileType = Compositor::FileType::mpeg4;
    c.videoBitRate = 4'000'000;
    c.backgroundColor = {0.09, 0.10, 0.13, 1};
    c.backgroundGradientStartColor = {0.16, 0.22, 0.55, 1};
    c.backgroundGradientEndColor = {0.72, 0.31, 0.52, 1};
    c.paddingScale = 0.9;
    c.webcamScale = 0.15;
    c.webcamRoundCorners = true;
    return c;
}

ZoomRegion region(double start, double end, double level, double in, double out, EasingCurve easing,
                  Point centre) {
    ZoomRegion r;
    r.startTime = start;
    r.endTime = end;
    r.zoomLevel = level;
    r.zoomInDuration = in;
    r.zoomOutDuration = out;
    r.easing = easing;
    r.targetCenter = centre;
    return r;
}

tm::PictureFiller solid(uint8_t r, uint8_t g, uint8_t b) {
    return [=](int, uint8_t* rgb, int stride, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = rgb + y * stride + x * 3;
                p[0] = r, p[1] = g, p[2] = b;
            }
    };
}

// Red top-left, green top-right, blue bottom-left, white bottom-right.
tm::PictureFiller quadrants() {
    return [](int, uint8_t* rgb, int stride, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = rgb + y * stride + x * 3;
                const bool right = x >= width / 2, bottom = y >= height / 2;
                const uint8_t c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
                const uint8_t* v = c[(bottom ? 2 : 0) + (right ? 1 : 0)];
                p[0] = v[0], p[1] = v[1], p[2] = v[2];
            }
    };
}

// Colour checks on decoded H.264: within a tolerance for the YUV round trip.
::testing::AssertionResult near(const tm::Picture& picture, int x, int y, int r, int g, int b,
                                int tolerance = 24) {
    const uint8_t* p = picture.at(x, y);
    if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << int(p[0]) << "/" << int(p[1]) << "/" << int(p[2])
           << ", expected " << r << "/" << g << "/" << b;
}

// --- Zoom -----------------------------------------------------------------------------------

TEST(QuickExportZoom, RampsHoldAndEndsOfARegion) {
    auto c = baseConfiguration();
    c.zoomRegions = {region(1, 3, 2, 0.5, 0.5, EasingCurve::linear, {0, 0})};
    Compositor compositor(c);
    struct Case {
        double t, scale;
    };
    for (const Case& k : {Case{0.99, 1}, Case{1.0, 1}, Case{1.25, 1.5}, Case{1.5, 2}, Case{2.0, 2},
                          Case{2.75, 1.5}, Case{3.0, 1}, Case{3.01, 1}}) {
        const auto state = compositor.zoomState(k.t);
        EXPECT_DOUBLE_EQ(state.scale, k.scale) << "t = " << k.t;
        if (k.t >= 1 && k.t <= 3)
            EXPECT_EQ(state.center, (Point{0, 0})) << "t = " << k.t;
        else
            EXPECT_EQ(state.center, (Point{0.5, 0.5})) << "t = " << k.t;
    }
}

TEST(QuickExportZoom, FirstRegionDecidesOverlapsAndRampsAreClamped) {
    auto c = baseConfiguration();
    c.zoomRegions = {region(0, 2, 1, 0, 0, EasingCurve::linear, {0, 0}),
                     region(1, 3, 3, 0, 0, EasingCurve::linear, {1, 1}),
                     region(4, 4.5, 2, 0.4, 0.4, EasingCurve::linear, {0.2, 0.2}),
                     region(5, 7, 2, 1, 1, EasingCurve::spring, {0.5, 0.5})};
    Compositor compositor(c);
    EXPECT_EQ(compositor.zoomState(1.5).scale, 1);            // level 1 listed first wins the overlap
    EXPECT_EQ(compositor.zoomState(2.5).scale, 3);            // no ramps: full zoom at once
    EXPECT_DOUBLE_EQ(compositor.zoomState(4.3).scale, 1.75);  // zoom-in ramp wins in a short region
    for (double t = 5; t <= 7; t += 0.01) {
        const double s = compositor.zoomState(t).scale;
        EXPECT_GE(s, 1);
        EXPECT_LE(s, 2);
    }
}

TEST(QuickExportZoom, CropRectangles) {
    // Centre (0, 0) at scale 2: the bottom-left quarter; (1, 1): the top-right quarter.
    EXPECT_EQ(Compositor::cropRect({2, {0, 0}}, 1920, 1080), (Rect{{0, 0}, {960, 540}}));
    EXPECT_EQ(Compositor::cropRect({2, {1, 1}}, 1920, 1080), (Rect{{960, 540}, {960, 540}}));
    EXPECT_EQ(Compositor::cropRect({1, {0.3, 0.9}}, 1920, 1080), (Rect{{0, 0}, {1920, 1080}}));
    EXPECT_EQ(Compositor::cropRect({1000, {0.5, 0.5}}, 1920, 1080).size, (Size{2, 2}));
    // Mid-ramp the crop is fractional: it follows the zoom smoothly instead of snapping to pixels.
    const Rect r = Compositor::cropRect({1.3, {0.4, 0.6}}, 1920, 1080);
    EXPECT_NE(r.size.width, std::round(r.size.width));
    EXPECT_NE(r.origin.x, std::round(r.origin.x));
}

// The picture moves smoothly while the crop moves by fractions of a pixel: no jitter.
TEST(QuickExportZoom, SubPixelCropShiftsThePictureSmoothly) {
    auto c = baseConfiguration(64, 16);
    const int W = 64, H = 16;
    media::Image source(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = source.row(y) + x * 4;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x * 4);  // a horizontal ramp
            p[3] = 255;
        }
    media::Image output(W, H);
    std::vector<double> values;
    for (int step = 0; step <= 8; ++step) {
        // Level 2 towards a centre that slides a quarter pixel per step.
        c.zoomRegions = {region(0, 10, 2, 0, 0, EasingCurve::linear, {0.5 + step * 0.25 / W, 0.5})};
        Compositor compositor(c);
        compositor.composeFrame(source, 1.0, {}, output);
        values.push_back(output.row(H / 2)[W / 2 * 4]);
    }
    // Each quarter-pixel shift of the crop moves the sampled value by about one (ramp 4 per
    // source pixel), monotonously, never in whole-pixel jumps of 4.
    for (std::size_t i = 1; i < values.size(); ++i) {
        EXPECT_GE(values[i] - values[i - 1], 0.0) << i;
        EXPECT_LE(values[i] - values[i - 1], 2.0) << i;
    }
    EXPECT_NEAR(values.back() - values.front(), 8.0, 2.0);
}

// The zoom on the decoded 4:2:0 pictures samples as the BGRA drawing does: a quarter-pixel shift
// of the crop moves a luma ramp by a quarter step, and the result matches the BGRA picture's grey
// within the rounding of either (about one luma step).
TEST(QuickExportZoom, EncoderPicturesZoomAsTheBgraPicturesDo) {
    auto c = baseConfiguration(64, 16);
    const int W = 64, H = 16;
    auto yuv = std::make_shared<media::Image>(W, H, media::PixelFormat::yuv420p);
    media::Image bgra(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int grey = x * 4;  // a horizontal ramp
            uint8_t* p = bgra.row(y) + x * 4;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(grey);
            p[3] = 255;
            yuv->plane(0)[y * yuv->planeStride(0) + x] =
                static_cast<uint8_t>(std::lround(16 + grey * 219.0 / 255));
        }
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < H / 2; ++y)
            std::fill_n(yuv->plane(p) + y * yuv->planeStride(p), W / 2, uint8_t{128});
    media::Image bgraOutput(W, H);
    std::vector<double> values;
    for (int step = 0; step <= 8; ++step) {
        c.zoomRegions = {region(0, 10, 2, 0, 0, EasingCurve::linear, {0.5 + step * 0.25 / W, 0.5})};
        Compositor compositor(c);
        media::ImageRef output = std::make_shared<media::Image>(W, H, media::PixelFormat::yuv420p);
        compositor.composeEncoderPicture(yuv, 1.0, nullptr, {}, output);
        compositor.composeFrame(bgra, 1.0, {}, bgraOutput);
        for (int x = 0; x < W; ++x) {
            const double luma = output->plane(0)[H / 2 * output->planeStride(0) + x];
            EXPECT_NEAR(luma, 16 + bgraOutput.row(H / 2)[x * 4] * 219.0 / 255, 1.6) << step << " " << x;
        }
        values.push_back(output->plane(0)[H / 2 * output->planeStride(0) + W / 2]);
    }
    for (std::size_t i = 1; i < values.size(); ++i) {
        EXPECT_GE(values[i] - values[i - 1], 0.0) << i;
        EXPECT_LE(values[i] - values[i - 1], 2.0) << i;
    }
    EXPECT_NEAR(values.back() - values.front(), 8.0 * 219 / 255, 2.0);

    // Without zoom the frame is the source picture itself.
    c.zoomRegions = {};
    media::ImageRef output = std::make_shared<media::Image>(W, H, media::PixelFormat::yuv420p);
    Compositor(c).composeEncoderPicture(yuv, 1.0, nullptr, {}, output);
    EXPECT_EQ(output, yuv);
}

// --- Layout ---------------------------------------------------------------------------------

TEST(QuickExportLayout, EvenSidesPaddingAndWebcamPlacement) {
    EXPECT_EQ(Compositor::evenSide(1281), 1282);
    EXPECT_EQ(Compositor::evenSide(721), 722);
    EXPECT_EQ(Compositor::evenSide(1920), 1920);

    auto c = baseConfiguration(1920, 1080);
    c.backgroundStyle = BackgroundStyle::solidColor;
    Compositor padded(c);
    padded.backgroundImage = padded.makeBackgroundImage(1920, 1080);
    EXPECT_EQ(padded.targetRect(1920, 1080), (Rect{{96, 54}, {1728, 972}}));
    c.backgroundStyle = BackgroundStyle::none;
    Compositor plain(c);
    EXPECT_EQ(plain.targetRect(1920, 1080), (Rect{{0, 0}, {1920, 1080}}));

    struct Case {
        WebcamPosition position;
        int width;
        Rect expected;
    };
    const double m = 38.4;
    for (const Case& k : {
             Case{WebcamPosition::bottomRight, 1920, {{1920 - 288 - m, m}, {288, 162}}},
             Case{WebcamPosition::bottomLeft, 1920, {{m, m}, {288, 162}}},
             Case{WebcamPosition::topRight, 1920, {{1920 - 288 - m, 1080 - 162 - m}, {288, 162}}},
             Case{WebcamPosition::topLeft, 1920, {{m, 1080 - 162 - m}, {288, 162}}},
             Case{WebcamPosition::bottomCenter, 1920, {{(1920 - 288) / 2.0, m}, {288, 162}}},
             Case{WebcamPosition::topCenter, 1920, {{(1920 - 288) / 2.0, 1080 - 162 - m}, {288, 162}}},
             Case{WebcamPosition::bottomRight, 1000, {{1000 - 150 - 24, 24}, {150, 84.375}}},
         }) {
        c.webcamPosition = k.position;
        const Rect r = Compositor(c).webcamRect(k.width, 1080, 1280, 720);
        EXPECT_NEAR(r.origin.x, k.expected.origin.x, 1e-9) << rawValue(k.position);
        EXPECT_NEAR(r.origin.y, k.expected.origin.y, 1e-9) << rawValue(k.position);
        EXPECT_NEAR(r.size.width, k.expected.size.width, 1e-9);
        EXPECT_NEAR(r.size.height, k.expected.size.height, 1e-9);
    }
}

TEST(QuickExportLayout, Backgrounds) {
    auto c = baseConfiguration(40, 20);
    c.backgroundStyle = BackgroundStyle::gradient;
    c.backgroundGradientStartColor = {1, 0, 0, 1};
    c.backgroundGradientEndColor = {0, 0, 1, 1};
    QImage gradient = Compositor(c).makeBackgroundImage(40, 20);
    ASSERT_FALSE(gradient.isNull());
    EXPECT_GT(qRed(gradient.pixel(5, 19)), 200);  // start colour at the bottom edge
    EXPECT_GT(qBlue(gradient.pixel(5, 0)), 200);  // end colour at the top edge

    c.backgroundStyle = BackgroundStyle::solidColor;
    c.backgroundColor = {NAN, 0, 0, 1};
    EXPECT_TRUE(Compositor(c).makeBackgroundImage(40, 20).isNull());

    // An image background covers the frame, centred: a 20 × 20 picture, left half black and
    // right half white, scaled to 40 × 40 and cropped to the middle 20 rows.
    test::TempDir dir;
    QImage square(20, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) square.setPixel(x, y, x < 10 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    ASSERT_TRUE(square.save(QString::fromStdString((dir / "bg.png").string())));
    c.backgroundStyle = BackgroundStyle::image;
    c.backgroundImageURL = dir / "bg.png";
    QImage covered = Compositor(c).makeBackgroundImage(40, 20);
    ASSERT_FALSE(covered.isNull());
    EXPECT_LT(qRed(covered.pixel(5, 10)), 30);
    EXPECT_GT(qRed(covered.pixel(35, 10)), 225);

    std::vector<std::string> logged;
    auto previous = log::setSink([&](const log::Entry& e) { logged.push_back(e.message); });
    c.backgroundImageURL = dir / "missing.png";
    EXPECT_TRUE(Compositor(c).makeBackgroundImage(40, 20).isNull());
    log::setSink(previous);
    EXPECT_THAT(logged, ::testing::Contains("⚠️ QuickExportCompositor: background image could not be "
                                            "loaded — exporting without a background"));
}

TEST(QuickExportLayout, CaptionsAndTheirFont) {
    auto c = baseConfiguration();
    c.captionCues = {{2.0, 1.5, "Hello there"}, {2.5, 3, "shadowed"}};
    Compositor compositor(c);
    EXPECT_EQ(compositor.captionText(1.99), std::nullopt);
    EXPECT_EQ(compositor.captionText(2.0), "Hello there");
    EXPECT_EQ(compositor.captionText(3.49), "Hello there");
    EXPECT_EQ(compositor.captionText(3.5), "shadowed");  // the end is exclusive
    EXPECT_EQ(compositor.captionText(5.5), std::nullopt);

    EXPECT_DOUBLE_EQ(Compositor::captionFontSize(720), 30.24);
    EXPECT_DOUBLE_EQ(Compositor::captionFontSize(300), 20);
    EXPECT_DOUBLE_EQ(Compositor::captionFontSize(2160), 64);

    // The box is centred, its bottom edge 6 % above the frame's, and grows upwards.
    QPoint origin;
    QImage one = Compositor::drawCaption("Hi", 1280, 720, &origin);
    ASSERT_FALSE(one.isNull());
    const int bottom = origin.y() + one.height();
    EXPECT_NEAR(bottom, 720 - 0.06 * 720, 2.5);
    EXPECT_NEAR(origin.x() + one.width() / 2.0, 640, 2);
    QPoint longOrigin;
    QImage wrapped =
        Compositor::drawCaption(std::string(40, 'w') + " " + std::string(40, 'w'), 1280, 720, &longOrigin);
    EXPECT_LE(wrapped.width(), 1280 * 0.8 + 2 * 30.24 * 0.7 + 3);
    EXPECT_GT(wrapped.height(), one.height());
    EXPECT_NEAR(longOrigin.y() + wrapped.height(), bottom, 1.5);
}

// --- Whole renders (tiny movies) --------------------------------------------------------------

// A green 320 × 180 recording on a red background: the picture is 288 × 162 with margins of 16
// and 9 (the proportions of 1728 × 972 in 1920 × 1080); an odd requested size becomes even.
TEST(QuickExportRender, PaddedOnABackgroundAndEvenSize) {
    test::TempDir dir;
    tm::makeMovie(dir / "base.mov", movie(320, 180, 10, 0.5, {}, solid(0, 255, 0)));
    auto c = baseConfiguration(320, 180);
    c.backgroundStyle = BackgroundStyle::solidColor;
    c.backgroundColor = {1, 0, 0, 1};
    Compositor compositor(c);
    std::vector<double> progress;
    compositor.render(dir / "base.mov", dir / "out.mp4", [&](double p) { progress.push_back(p); });
    auto pictures = tm::readPictures(dir / "out.mp4");
    ASSERT_EQ(pictures.size(), 5u);
    const tm::Picture& p = pictures[2];
    ASSERT_EQ(p.width, 320);
    EXPECT_TRUE(near(p, 8, 90, 255, 0, 0));
    EXPECT_TRUE(near(p, 24, 90, 0, 255, 0));
    EXPECT_TRUE(near(p, 160, 4, 255, 0, 0));
    EXPECT_TRUE(near(p, 160, 14, 0, 255, 0));
    EXPECT_TRUE(near(p, 311, 175, 255, 0, 0));
    EXPECT_TRUE(near(p, 300, 165, 0, 255, 0));
    EXPECT_THAT(progress, ::testing::ElementsAre(0.97, 1.0));

    c.outputSize = {161, 91};
    Compositor odd(c);
    odd.render(dir / "base.mov", dir / "odd.mov");
    const auto facts = tm::probe(dir / "odd.mov");
    EXPECT_EQ(facts.firstOf("video")->width, 162);
    EXPECT_EQ(facts.firstOf("video")->height, 92);
}

// Zoom at level 2 towards (0, 0) shows the bottom-left quarter (blue) over the whole frame.
TEST(QuickExportRender, ZoomShowsTheTargetQuarter) {
    test::TempDir dir;
    tm::makeMovie(dir / "base.mov", movie(160, 90, 10, 0.4, {}, quadrants()));
    auto c = baseConfiguration(160, 90);
    c.zoomRegions = {region(0.15, 10, 2, 0, 0, EasingCurve::linear, {0, 0})};
    Compositor(c).render(dir / "base.mov", dir / "out.mov");
    auto pictures = tm::readPictures(dir / "out.mov");
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_TRUE(near(pictures[0], 10, 10, 255, 0, 0));  // before the region: the whole picture
    EXPECT_TRUE(near(pictures[0], 150, 80, 255, 255, 255));
    for (int x : {10, 80, 150})
        for (int y : {10, 45, 80}) EXPECT_TRUE(near(pictures[3], x, y, 0, 0, 255));
}

// The webcam inset at the bottom right; a webcam movie shorter than the recording leaves its
// last picture in place; a caption shows only during its cue.
TEST(QuickExportRender, WebcamInsetHeldAfterItsEndAndCaptions) {
    test::TempDir dir;
    tm::makeMovie(dir / "base.mov", movie(320, 180, 10, 1.0, {}, solid(0, 255, 0)));
    tm::makeMovie(dir / "cam.mov", movie(160, 90, 10, 0.3, {}, solid(0, 0, 255)));
    auto c = baseConfiguration(320, 180);
    c.webcamURL = dir / "cam.mov";
    c.webcamScale = 0.25;  // 80 × 45 at 24 from the right and bottom edges
    c.captionCues = {{0.2, 0.3, "Caption"}};
    Compositor(c).render(dir / "base.mov", dir / "out.mp4");
    auto pictures = tm::readPictures(dir / "out.mp4");
    ASSERT_EQ(pictures.size(), 10u);
    for (int i : {0, 5, 9}) {
        EXPECT_TRUE(near(pictures[i], 320 - 24 - 40, 180 - 24 - 22, 0, 0, 255)) << i;    // inset centre
        EXPECT_TRUE(near(pictures[i], 320 - 24 - 90, 180 - 24 - 22, 0, 255, 0)) << i;    // left of it
        EXPECT_TRUE(near(pictures[i], 320 - 24 - 1, 180 - 24 - 1, 0, 255, 0, 60)) << i;  // a cut corner
    }
    // The caption box (black at 65 % over green) sits above the bottom edge in the middle.
    auto darkened = [](const tm::Picture& p) { return p.at(160, 180 - 11 - 15)[1] < 140; };
    EXPECT_FALSE(darkened(pictures[1]));
    EXPECT_TRUE(darkened(pictures[2]));
    EXPECT_TRUE(darkened(pictures[4]));
    EXPECT_FALSE(darkened(pictures[5]));
}

// A base movie in the encoder's picture format (H.264 4:2:0, BT.709) is zoomed and captioned on
// its decoded samples; an RGB one on BGRA pictures. Both give the same frames; a background keeps
// the BGRA pictures.
TEST(QuickExportRender, EncoderPicturesAndBgraPicturesGiveTheSameFrames) {
    test::TempDir dir;
    tm::MovieSpec spec = movie(320, 180, 10, 1.0, {}, quadrants());
    tm::makeMovie(dir / "direct.mov", spec);
    spec.videoCodec = "png";
    tm::makeMovie(dir / "bgra.mov", spec);
    auto c = baseConfiguration(320, 180);
    c.zoomRegions = {region(0.25, 10, 1.7, 0.4, 0, EasingCurve::easeInOut, {0.4, 0.6})};
    c.captionCues = {{0.5, 0.3, "Caption"}};
    std::vector<std::vector<tm::Picture>> outputs;
    for (const char* kind : {"direct", "bgra"}) {
        Compositor compositor(c);
        compositor.render(dir / (std::string(kind) + ".mov"), dir / (std::string(kind) + ".mp4"));
        EXPECT_EQ(compositor.lastRenderStats().encoderPictures, std::string(kind) == "direct");
        outputs.push_back(tm::readPictures(dir / (std::string(kind) + ".mp4")));
        ASSERT_EQ(outputs.back().size(), 10u);
    }
    for (std::size_t f = 0; f < 10; ++f) {
        double difference = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 320; ++x)
                for (int k = 0; k < 3; ++k)
                    difference += std::abs(outputs[0][f].at(x, y)[k] - outputs[1][f].at(x, y)[k]);
        EXPECT_LT(difference / (320 * 180 * 3), 2.0) << f;
    }
    // The caption's box darkens the white quadrant under it in both.
    for (const auto& pictures : outputs) {
        EXPECT_TRUE(near(pictures[2], 300, 170, 255, 255, 255));
        EXPECT_LT(pictures[6].at(160, 180 - 11 - 15)[1], 140);
    }

    c.backgroundStyle = BackgroundStyle::solidColor;
    Compositor padded(c);
    padded.render(dir / "direct.mov", dir / "padded.mp4");
    EXPECT_FALSE(padded.lastRenderStats().encoderPictures);
}

// A webcam movie whose first picture is stamped 0.5 s: no inset before then.
TEST(QuickExportRender, WebcamStartingLateShowsFromItsFirstPicture) {
    test::TempDir dir;
    tm::makeMovie(dir / "base.mov", movie(320, 180, 10, 1.0, {}, solid(0, 255, 0)));
    {
        media::MovieWriter writer(dir / "cam.mov", "mov");
        media::VideoOutput output;
        output.width = 160;
        output.height = 90;
        output.timeBase = {1, 10};
        writer.addVideo(output);
        writer.start();
        media::ImagePool pool(160, 90);
        for (int i = 5; i < 10; ++i) {
            media::ImageRef picture = pool.acquire();
            picture->fill(0xff0000ff);  // blue
            writer.submitVideo(picture, i);
        }
        writer.finish();
    }
    ASSERT_NEAR(tm::readPictures(dir / "cam.mov").front().seconds, 0.5, 1e-6);
    auto c = baseConfiguration(320, 180);
    c.webcamURL = dir / "cam.mov";
    c.webcamScale = 0.25;
    Compositor(c).render(dir / "base.mov", dir / "out.mp4");
    auto pictures = tm::readPictures(dir / "out.mp4");
    ASSERT_EQ(pictures.size(), 10u);
    EXPECT_TRUE(near(pictures[4], 320 - 24 - 40, 180 - 24 - 22, 0, 255, 0));
    EXPECT_TRUE(near(pictures[5], 320 - 24 - 40, 180 - 24 - 22, 0, 0, 255));
}

// A recording that breaks off mid-file fails the render, and no movie is left.
TEST(QuickExportRender, DamagedSourceFailsAndLeavesTheEarlierExport) {
    test::TempDir dir;
    tm::makeMovie(dir / "base.mov", damageable());
    const auto size = std::filesystem::file_size(dir / "base.mov");
    std::filesystem::resize_file(dir / "base.mov", size / 2);
    tm::makeMovie(dir / "old.mp4", movie(16, 16, 10, 0.2));
    std::filesystem::rename(dir / "old.mp4", dir / "out.mp4");  // an earlier export at the output path
    const std::string earlier = test::readFile(dir / "out.mp4");
    auto c = baseConfiguration(160, 90);
    try {
        Compositor(c).render(dir / "base.mov", dir / "out.mp4");
        FAIL() << "a damaged recording was exported";
    } catch (const Compositor::CompositorError& e) {
        EXPECT_EQ(e.kind(), Compositor::CompositorError::Kind::readerSetupFailed);
        EXPECT_THAT(e.what(), ::testing::StartsWith("Could not read the recording: "));
    }
    // The earlier export stays as it was; nothing of the failed one is left.
    EXPECT_EQ(test::readFile(dir / "out.mp4"), earlier);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("base.mov", "out.mp4"));
}

// A cancelled render stops at the next frame and leaves no file.
TEST(QuickExportRender, CancelledRenderLeavesNothing) {
    test::TempDir dir;
    tm::makeMovie(dir / "base.mov", movie(160, 90, 25, 2));
    std::stop_source stop;
    auto c = baseConfiguration(160, 90);
    EXPECT_THROW(Compositor(c).render(
                     dir / "base.mov", dir / "out.mp4",
                     [&](double p) {
                         if (p > 0) stop.request_stop();
                     },
                     stop.get_token()),
                 media::CancelledError);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "base.mov") << "left behind: " << entry.path();
}

// The output fills up after a few frames (files may not grow beyond 100 kB in this process for a
// moment): the frame that could not go out is named in the log with the writer's reason, the
// render fails and leaves no file.
TEST(QuickExportRender, AFrameThatCannotBeAppendedIsLoggedAndFailsTheRender) {
    test::TempDir dir;
    tm::MovieSpec noise = movie(320, 180, 25, 4);
    noise.picture = [](int i, uint8_t* rgb, int stride, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                rgb[y * stride + x] = static_cast<uint8_t>((x * 7919 + y * 104729 + i * 31) % 251);
    };
    tm::makeMovie(dir / "base.mov", noise);
    auto c = baseConfiguration(320, 180);
    c.videoBitRate = 50'000'000;
    std::vector<std::string> logged;
    auto previousSink = log::setSink([&](const log::Entry& e) { logged.push_back(e.message); });
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        Compositor(c).render(dir / "base.mov", dir / "out.mp4");
    } catch (const std::exception&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    log::setSink(previousSink);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp4"));
    EXPECT_NE(std::find_if(logged.begin(), logged.end(),
                           [](const std::string& line) {
                               return line.starts_with(
                                          "⚠️ QuickExportCompositor: failed to append frame at ") &&
                                      line.find("s: ") != std::string::npos;
                           }),
              logged.end())
        << ::testing::PrintToString(logged);
}

TEST(QuickExportRender, AudioSources) {
    test::TempDir dir;
    tm::makeMovie(dir / "base.mov", movie(160, 90, 10, 1, {tone(440), tone(660, 2, "pcm_s16le")}));
    tm::makeMovie(dir / "silent.mov", movie(16, 16, 10, 0.2));  // no audio
    tm::makeMovie(dir / "mix.m4a", audioOnly(1, tone(880)));
    tm::makeMovie(dir / "cam.mov", movie(32, 18, 10, 1, {tone(220)}));
    const auto base = tm::probe(dir / "base.mov");

    std::vector<std::string> logged;
    auto previous = log::setSink([&](const log::Entry& e) { logged.push_back(e.message); });
    auto c = baseConfiguration(160, 90);
    // A missing mixed file: the base movie's tracks pass through, each as its own track (the PCM
    // one only in a QuickTime movie); an extra audio movie adds its tracks after them.
    c.mixedAudioURL = dir / "missing.m4a";
    c.extraAudioURL = dir / "cam.mov";
    Compositor(c).render(dir / "base.mov", dir / "out.mp4");
    c.fileType = Compositor::FileType::quickTimeMovie;
    Compositor(c).render(dir / "base.mov", dir / "out.mov");
    log::setSink(previous);
    const auto mp4 = tm::probe(dir / "out.mp4");
    ASSERT_EQ(mp4.count("audio"), 2);
    EXPECT_EQ(mp4.streams[1].packetHashes, base.streams[1].packetHashes);
    EXPECT_EQ(mp4.streams[2].packetHashes, tm::probe(dir / "cam.mov").streams[1].packetHashes);
    EXPECT_THAT(logged, ::testing::ElementsAre(
                            "⚠️ QuickExportCompositor: audio track 1 can't be passed through to "
                            ".public.mpeg-4 — exporting without it"));
    EXPECT_EQ(tm::probe(dir / "out.mov").count("audio"), 3);

    // A mixed file replaces the base audio; one without audio gives a silent movie.
    c.mixedAudioURL = dir / "mix.m4a";
    Compositor(c).render(dir / "base.mov", dir / "mixed.mov");
    const auto mixed = tm::probe(dir / "mixed.mov");
    ASSERT_EQ(mixed.count("audio"), 1);
    EXPECT_EQ(mixed.firstOf("audio")->packetHashes,
              tm::probe(dir / "mix.m4a").firstOf("audio")->packetHashes);
    c.mixedAudioURL = dir / "silent.mov";
    Compositor(c).render(dir / "base.mov", dir / "silent-out.mov");
    EXPECT_EQ(tm::probe(dir / "silent-out.mov").count("audio"), 0);
}

}  // namespace
}  // namespace vistrel
