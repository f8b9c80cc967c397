// A window kept out of captures is out of a recording from its first frame: a recording started
// while such a window covers another client's window shows that window, never a copy of the
// kept-out one. The other client paints its window once and never again, as a slow client would
// leave it for a while. Nor does the kept-out window show through one of ours that lies over it.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSettings>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/capture/CaptureConfiguration.h"
#include "core/capture/CaptureEngine.h"
#include "core/platform/v4l2/CameraSource.h"
#include "media/TestMedia.h"
#include "views/components/ExcludeFromScreenCapture.h"
#include "views/recorder/WebcamPreviewController.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;

QApplication* xApplication() {
    static QApplication* app = []() -> QApplication* {
        const auto display = test::xDisplay();
        const auto pulse = test::pulseServer();
        if (!display || !pulse) return nullptr;
        setenv("DISPLAY", display->c_str(), 1);
        setenv("PULSE_SERVER", pulse->c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "test_recorder_exclusion";
        static char* argv[] = {name, nullptr};
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvaneVistrel"));
        return new QApplication(argc, argv);
    }();
    return app;
}

bool waitUntil(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A window of another X client that paints itself once, in one colour, and then never answers
// an exposure (no background of its own: the server leaves exposed parts as they are).
class PaintedOnceWindow {
public:
    PaintedOnceWindow(int x, int y, int width, int height, std::uint32_t rgb)
        : c_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, window_, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width),
                                  static_cast<std::uint16_t>(height)};
        xcb_poly_fill_rectangle(c_, window_, gc, 1, &all);
        xcb_free_gc(c_, gc);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // round trip
    }
    ~PaintedOnceWindow() {
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
        xcb_disconnect(c_);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

// A window of this application kept out of captures, filled red.
class KeptOutWindow : public QWidget {
public:
    KeptOutWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        views::excludeFromScreenCapture(this);
    }
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(220, 30, 30));
        painted = true;
    }
};

// Records `area` of the display for about a second at 10 frames a second and decodes the
// first `frames` pictures of the movie (none when the recording failed).
std::vector<test::media::Picture> recordArea(const Rect& area, int frames) {
    test::TempDir recordings;
    QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings.path().string()));
    CaptureEngine engine;
    engine.requestPermission();
    EXPECT_TRUE(engine.hasPermission());
    engine.configuration().frameRate = 10;
    bool started = false;
    std::exception_ptr error;
    engine.startCapture(std::nullopt, std::nullopt, {}, area, [&](std::exception_ptr e) {
        error = e;
        started = true;
    });
    EXPECT_TRUE(waitUntil([&] { return started; }));
    EXPECT_EQ(error, nullptr);
    waitUntil([] { return false; }, 1000);
    bool stopped = false;
    engine.stopCapture([&] { stopped = true; });
    EXPECT_TRUE(waitUntil([&] { return stopped; }, 30000));
    QSettings().remove(kSaveLocationKey);
    if (!started || error || !stopped || !engine.outputURL()) return {};
    return test::media::readPictures(*engine.outputURL(), frames);
}

TEST(FirstFrameExclusion, ARecordingStartedWhileAKeptOutWindowIsOpenLeavesItOutOfItsFirstFrame) {
    if (!xApplication()) GTEST_SKIP() << "needs the X and sound servers of scripts/test";

    // Clear of the places the suite's other tests use.
    constexpr int kX = 1200, kY = 600;
    PaintedOnceWindow other(kX, kY, 400, 300, 0x28C828);
    KeptOutWindow keptOut;
    keptOut.setGeometry(kX + 100, kY + 80, 200, 140);
    keptOut.show();
    ASSERT_TRUE(waitUntil([&] { return keptOut.painted; }));

    const auto frames = recordArea(Rect{{kX, kY}, {400, 300}}, 2);
    ASSERT_FALSE(frames.empty());
    // Frame 0, where the kept-out window lies (its centre and near its corners): the other
    // client's green, no red.
    for (auto [x, y] : {std::pair{200, 150}, {110, 90}, {290, 210}}) {
        const std::uint8_t* p = frames[0].at(x, y);
        EXPECT_LT(p[0], 120) << "red at (" << x << ", " << y << ")";
        EXPECT_GT(p[1], 150) << "green at (" << x << ", " << y << ")";
    }
}

// One of our windows that is recorded lies over one kept out of captures: the floating webcam
// preview over the export window. The preview shows only its rounded square (the X shape cuts
// the rest away, as no compositing manager runs here): where the screen shows the kept-out
// window around and through that square, the recording shows what is under both, never a
// copy of the kept-out window that the preview's own pixels may hold from when it was mapped.
TEST(FirstFrameExclusion, AKeptOutWindowShowsNowhereThroughAnOverlappingRecordedWindow) {
    if (!xApplication()) GTEST_SKIP() << "needs the X and sound servers of scripts/test";
    constexpr int kX = 1500, kY = 680, kWidth = 420, kHeight = 400;
    struct Case {
        const char* name;
        bool camera;
    };
    for (const Case& c : {Case{"a camera that cannot be opened: only the outline is shown", false},
                          Case{"a camera: the rounded square is shown", true}}) {
        SCOPED_TRACE(c.name);
        PaintedOnceWindow other(kX, kY, kWidth, kHeight, 0x28C828);
        KeptOutWindow keptOut;
        keptOut.setGeometry(kX + 40, kY + 20, 360, 360);
        keptOut.show();
        ASSERT_TRUE(waitUntil([&] { return keptOut.painted; }));

        const bool camera = c.camera;
        views::WebcamPreviewController preview(
            [camera](const std::optional<CaptureDevice>&) -> std::unique_ptr<platform::CameraSource> {
                if (!camera) throw platform::CameraError("device busy");
                return platform::makeGeneratedCameraSource(160, 120, 30);
            },
            [] { return std::optional<CaptureDevice>(); });
        preview.show(std::nullopt);
        // Where the preview puts its square's 300-pixel frame: 30 pixels from the bottom-right
        // corner of the screen, over the kept-out window (its window holds room for the square's
        // shadow around that).
        ASSERT_TRUE(preview.previewWindow());
        const QRect placed =
            preview.previewWindow()->geometry().marginsRemoved(views::WebcamPreviewController::shadowRoom);
        ASSERT_TRUE(keptOut.geometry().contains(placed));
        ASSERT_TRUE(QRect(kX, kY, kWidth, kHeight).contains(placed.adjusted(-20, 0, 0, 0)));
        const int left = placed.x() - kX, top = placed.y() - kY;
        if (camera) {
            ASSERT_TRUE(waitUntil([&] { return !preview.previewView()->picture().isNull(); }));
        }
        waitUntil([] { return false; }, 300);

        const auto frames = recordArea(Rect{{kX, kY}, {kWidth, kHeight}}, 3);
        ASSERT_FALSE(frames.empty());
        const auto& frame = frames.back();
        // Points of the preview window (its left margin, a corner cut off its rounded square,
        // the middle of the square) and of the kept-out window beside it.
        std::vector<std::pair<int, int>> points = {{4, 150}, {150, 4}, {13, 13}, {287, 287}, {-20, 150}};
        if (!camera) points.push_back({150, 150});
        for (auto [x, y] : points) {
            const std::uint8_t* p = frame.at(left + x, top + y);
            EXPECT_LT(p[0], 120) << "red at (" << x << ", " << y << ") of the preview";
            EXPECT_GT(p[1], 150) << "green at (" << x << ", " << y << ") of the preview";
        }
        if (camera) {
            const std::uint8_t* p = frame.at(left + 150, top + 150);
            EXPECT_FALSE(p[0] > 150 && p[1] < 80 && p[2] < 80) << "the camera's picture, not the kept-out window";
        }
    }
}

}  // namespace
}  // namespace vistrel
