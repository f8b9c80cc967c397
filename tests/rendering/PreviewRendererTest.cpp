// The preview renderer's passes on Mesa's OpenGL 3.3 core, read back with glReadPixels and
// compared with the CPU reference of each shader function.
#include <gtest/gtest.h>

#include <functional>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_3_Core>

#include "ShaderReference.h"
#include "TestEnvironment.h"
#include "core/rendering/PreviewRenderer.h"
#include "views/editor/PreviewView.h"

namespace vistrel::rendering {
namespace {

namespace ref = test::shader;
using Pipeline = PreviewRenderer::Pipeline;

// A premultiplied RGBA8888 picture from a function of the pixel.
QImage picture(int w, int h, const std::function<ref::Rgba(int x, int y)>& pixel) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const ref::Rgba c = pixel(x, y);
            const double channels[4] = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
            for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<uchar>(std::lround(channels[i] * 255));
        }
    }
    return image;
}

// Colours that change across the picture, with transparent and translucent parts.
QImage testPicture(int w, int h) {
    return picture(w, h, [w, h](int x, int y) {
        const double a = x < w / 4 ? 0.0 : (y < h / 3 ? 0.5 : 1.0);
        return ref::Rgba{double(x) / w, double(y) / h, double((x * 7 + y * 3) % 11) / 10, a};
    });
}

class PreviewRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::xDisplay() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test X server with OpenGL (scripts/test)";
        surface_.setFormat(views::PreviewView::surfaceFormat());
        surface_.create();
        context_.setFormat(views::PreviewView::surfaceFormat());
        ASSERT_TRUE(context_.create());
        ASSERT_TRUE(context_.makeCurrent(&surface_));
        ASSERT_TRUE(renderer_.initialize());
        gl_ = renderer_.gl();
    }
    void TearDown() override {
        if (!gl_) return;
        targets_.clear();
        for (unsigned t : textures_) renderer_.deleteTexture(t);
        renderer_.releaseResources();
        context_.doneCurrent();
    }

    // A target of the size, cleared to `clear` (premultiplied).
    QOpenGLFramebufferObject* target(QSize size, ref::Rgba clear = {}) {
        targets_.push_back(std::make_unique<QOpenGLFramebufferObject>(
            size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8));
        QOpenGLFramebufferObject* fbo = targets_.back().get();
        fbo->bind();
        gl_->glClearColor(float(clear.r), float(clear.g), float(clear.b), float(clear.a));
        gl_->glClear(GL_COLOR_BUFFER_BIT);
        return fbo;
    }
    unsigned texture(const QImage& image) {
        textures_.push_back(renderer_.uploadTexture(image));
        return textures_.back();
    }
    // The target's pixels, top row first (RGBA8888 as stored).
    QImage read(QOpenGLFramebufferObject* fbo) {
        fbo->bind();
        QImage image(fbo->size(), QImage::Format_RGBA8888_Premultiplied);
        gl_->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        for (int y = 0; y < image.height(); ++y)
            gl_->glReadPixels(0, image.height() - 1 - y, image.width(), 1, GL_RGBA, GL_UNSIGNED_BYTE,
                              image.scanLine(y));
        return image;
    }
    // Every pixel within `tolerance` (of 255) of the reference at the pixel's centre.
    void expectMatches(const QImage& drawn, const std::function<ref::Rgba(double u, double v)>& reference,
                       int tolerance, const char* what) {
        int bad = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const ref::Rgba want = reference((x + 0.5) / drawn.width(), (y + 0.5) / drawn.height());
                const uchar* got = drawn.constScanLine(y) + 4 * x;
                const double channels[4] = {want.r, want.g, want.b, want.a};
                for (int i = 0; i < 4; ++i) {
                    const int expected =
                        static_cast<int>(std::lround(std::clamp(channels[i], 0.0, 1.0) * 255));
                    if (std::abs(got[i] - expected) > tolerance && bad++ < 5)
                        ADD_FAILURE() << what << ": pixel " << x << "," << y << " channel " << i << " is "
                                      << int(got[i]) << ", the reference " << expected;
                }
            }
        }
        EXPECT_EQ(bad, 0) << what;
    }

    QOffscreenSurface surface_;
    QOpenGLContext context_;
    PreviewRenderer renderer_;
    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
    std::vector<std::unique_ptr<QOpenGLFramebufferObject>> targets_;
    std::vector<unsigned> textures_;
};

TEST_F(PreviewRendererTest, BuildsTheSixPipelinesAndACursorTextureForEveryShape) {
    for (Pipeline p : {Pipeline::video, Pipeline::roundedCorners, Pipeline::dropShadow, Pipeline::motionBlur,
                       Pipeline::cursorComposite, Pipeline::background})
        EXPECT_TRUE(renderer_.hasPipeline(p)) << static_cast<int>(p);
    for (CursorType type : allCursorTypes) EXPECT_NE(renderer_.cursorTexture(type), 0u) << rawValue(type);
}

TEST_F(PreviewRendererTest, BackgroundPassFillsTheColourBrightenedTowardsTheCentre) {
    for (bool gradient : {false, true}) {
        renderer_.renderSettings.backgroundColor = {0.2, 0.4, 0.6, 1};
        renderer_.renderSettings.backgroundGradient = gradient;
        auto* fbo = target({48, 40});
        renderer_.drawBackground(fbo->handle(), fbo->size());
        expectMatches(
            read(fbo),
            [&](double u, double v) {
                return ref::background({0.2, 0.4, 0.6, 1}, gradient, u, v);
            },
            1, gradient ? "gradient" : "plain");
    }
}

TEST_F(PreviewRendererTest, VideoPassSamplesTheFrameAndKeepsItUprightThroughATexture) {
    const QImage image = testPicture(16, 12);
    const unsigned frame = texture(image);
    for (QSize size : {QSize(16, 12), QSize(40, 30), QSize(10, 9)}) {
        auto* fbo = target(size);
        renderer_.drawVideo(fbo->handle(), size, frame, CameraTransform{}, false, true);
        expectMatches(
            read(fbo), [&](double u, double v) { return ref::sample(image, u, v); }, 2, "video");
    }
    // Drawn into a texture (flipped) and from there into the target: the same picture, upright.
    auto* intermediate = target({16, 12});
    renderer_.drawVideo(intermediate->handle(), {16, 12}, frame, CameraTransform{}, true, true);
    auto* fbo = target({16, 12});
    renderer_.drawVideo(fbo->handle(), {16, 12}, intermediate->texture(), CameraTransform{}, false, true);
    expectMatches(
        read(fbo), [&](double u, double v) { return ref::sample(image, u, v); }, 1, "through a texture");
}

TEST_F(PreviewRendererTest, RoundedCornersPassCutsTheCorners) {
    const QImage image = picture(40, 30, [](int x, int y) { return ref::Rgba{x / 40.0, y / 30.0, 0.5, 1}; });
    const unsigned frame = texture(image);
    for (double radius : {0.0, 10.0}) {
        auto* fbo = target({40, 30});
        renderer_.drawRoundedCorners(fbo->handle(), {40, 30}, frame, float(radius), QSizeF(40, 30));
        const QImage drawn = read(fbo);
        expectMatches(
            drawn, [&](double u, double v) { return ref::roundedCorners(image, radius, 40, 30, u, v); }, 1,
            radius == 0 ? "no radius" : "radius 10");
        if (radius == 10) {
            EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "the very corner is transparent";
        }
    }
}

TEST_F(PreviewRendererTest, DropShadowPassInsetsTheContentOverItsShadow) {
    const QImage image = testPicture(60, 40);
    const unsigned frame = texture(image);
    ref::Shadow shadow{2, 3, 6, 0.4, 8};
    renderer_.renderSettings.shadowOffset = {shadow.offsetX, shadow.offsetY};
    renderer_.renderSettings.shadowBlur = shadow.blur;
    renderer_.renderSettings.shadowOpacity = shadow.opacity;
    renderer_.renderSettings.padding = shadow.padding;
    auto* fbo = target({60, 40});
    renderer_.drawShadow(fbo->handle(), {60, 40}, frame);
    expectMatches(
        read(fbo), [&](double u, double v) { return ref::dropShadow(image, shadow, u, v); }, 3, "shadow");
}

TEST_F(PreviewRendererTest, MotionBlurPassMixesTheTwoFrames) {
    const QImage current = testPicture(20, 16);
    const QImage previous = picture(20, 16, [](int x, int) { return ref::Rgba{1, x / 20.0, 0, 1}; });
    const unsigned a = texture(current), b = texture(previous);
    for (double strength : {0.0, 0.6, 1.0}) {
        auto* fbo = target({20, 16});
        renderer_.drawMotionBlur(fbo->handle(), {20, 16}, a, b, float(strength), 8);
        expectMatches(
            read(fbo), [&](double u, double v) { return ref::motionBlur(current, previous, strength, u, v); },
            1, "motion blur");
    }
}

TEST_F(PreviewRendererTest, CursorCompositePassPlacesTheCursorAndItsClick) {
    const QImage cursor = picture(8, 8, [](int x, int y) {
        return ref::Rgba{x / 8.0, y / 8.0, 0.3, x < 2 ? 0.0 : 1.0};
    });
    const unsigned texture8 = texture(cursor);
    for (bool clicking : {false, true}) {
        PreviewRenderer::CursorUniforms uniforms{20, 12, 2, 2, 1.5f, clicking ? 1 : 0, 2.0f};
        ref::Cursor c{20, 12, 2, 2, 1.5, clicking, 2.0};
        auto* fbo = target({64, 48});
        renderer_.drawCursorComposite(fbo->handle(), {64, 48}, texture8, uniforms);
        expectMatches(
            read(fbo), [&](double u, double v) { return ref::cursorComposite(cursor, c, 64, 48, u, v); }, 2,
            clicking ? "clicking" : "resting");
    }
}

TEST_F(PreviewRendererTest, AFrameIsDrawnOverTheBackgroundWithItsShadowAndNothingWithoutOne) {
    auto* idle = target({200, 120}, {1, 0, 1, 1});
    EXPECT_FALSE(renderer_.renderFrame(idle->handle(), idle->size()));
    EXPECT_EQ(read(idle).pixel(100, 60), qRgb(255, 0, 255)) << "no frame: nothing at all is drawn";

    const QImage green = picture(32, 18, [](int, int) { return ref::Rgba{0.1, 0.8, 0.2, 1}; });
    renderer_.setCurrentFrame(green.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    auto* fbo = target({200, 120});
    EXPECT_TRUE(renderer_.renderFrame(fbo->handle(), fbo->size()));
    const QImage drawn = read(fbo);
    const uchar* centre = drawn.constScanLine(60) + 4 * 100;
    EXPECT_NEAR(centre[0], 26, 2);
    EXPECT_NEAR(centre[1], 204, 2);
    // The 16:9 frame keeps its aspect inside the 120 × 40 area the 40-pixel inset leaves: 71 × 40,
    // centred, with the background beside it.
    const QRect picture = fittedPictureRect({200, 120}, {32, 18}, 40);
    EXPECT_EQ(picture, QRect(QPoint(41, 0), QPoint(158, 119)));
    const uchar* beside = drawn.constScanLine(60) + 4 * 60;
    EXPECT_LT(beside[1], 100) << "no picture beside the fitted frame";
    const uchar* inside = drawn.constScanLine(60) + 4 * 80;
    EXPECT_NEAR(inside[1], 204, 2);
    // The shadow follows the picture's edges: the corners far from it keep the background.
    const uchar* corner = drawn.constScanLine(2) + 4 * 2;
    EXPECT_NEAR(corner[0], std::lround(0.1 * 255), 2);
    EXPECT_NEAR(corner[2], std::lround(0.15 * 255), 2);

    renderer_.renderSettings.shadowEnabled = false;
    auto* plain = target({200, 120});
    renderer_.renderFrame(plain->handle(), plain->size());
    const QImage plainDrawn = read(plain);
    EXPECT_NEAR((plainDrawn.constScanLine(60) + 4 * 2)[1], 204, 2) << "without the shadow it spans the width";
    EXPECT_LT((plainDrawn.constScanLine(1) + 4 * 100)[1], 100)
        << "and keeps its aspect: bars above and below";
}

// Fitting the frame into the shown area, and back into the target the composite stretches onto
// that area: what reaches the screen has the frame's own aspect.
TEST(FittedPictureRect, KeepsTheFramesAspectOnScreen) {
    struct Case {
        QSize target, frame;
        double padding;
    };
    const Case cases[] = {
        {{740, 416}, {1920, 1080}, 40},  // the editor's box: 660 × 336 shown
        {{740, 416}, {1080, 1920}, 40},  // a portrait movie
        {{800, 600}, {1920, 1080}, 0},   // no inset
        {{400, 400}, {640, 480}, 40},
        {{60, 60}, {1920, 1080}, 40},  // the inset leaves nothing: the whole target is shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.target.width() << "x" << c.target.height() << " pad " << c.padding);
        const QRect r = fittedPictureRect(c.target, c.frame, c.padding);
        double shownW = c.target.width() - 2 * c.padding, shownH = c.target.height() - 2 * c.padding;
        if (shownW <= 0 || shownH <= 0) shownW = c.target.width(), shownH = c.target.height();
        const double onScreenW = r.width() * shownW / c.target.width();
        const double onScreenH = r.height() * shownH / c.target.height();
        EXPECT_NEAR(onScreenW / onScreenH, double(c.frame.width()) / c.frame.height(), 0.02);
        EXPECT_TRUE(QRect(QPoint(0, 0), c.target).contains(r));
        EXPECT_TRUE(r.width() == c.target.width() || r.height() == c.target.height()) << "as large as fits";
        EXPECT_LE(std::abs(r.left() - (c.target.width() - r.right() - 1)), 1) << "centred";
        EXPECT_LE(std::abs(r.top() - (c.target.height() - r.bottom() - 1)), 1) << "centred";
    }
}

}  // namespace
}  // namespace vistrel::rendering
