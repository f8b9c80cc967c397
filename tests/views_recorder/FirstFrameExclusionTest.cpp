// A window kept out of captures is out of a recording from its first frame: a recording started
// while such a window covers another client's window shows that window, never a copy of the
// kept-out one. The other client paints its window once and never again, as a slow client would
// leave it for a while.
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
#include "media/TestMedia.h"
#include "views/components/ExcludeFromScreenCapture.h"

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

TEST(FirstFrameExclusion, ARecordingStartedWhileAKeptOutWindowIsOpenLeavesItOutOfItsFirstFrame) {
    if (!xApplication()) GTEST_SKIP() << "needs the X and sound servers of scripts/test";
    test::TempDir recordings;
    QSettings().setValue(kSaveLocationKey, QString::fromStdString(recordings.path().string()));

    // Clear of the places the suite's other tests use.
    constexpr int kX = 1200, kY = 600;
    PaintedOnceWindow other(kX, kY, 400, 300, 0x28C828);
    KeptOutWindow keptOut;
    keptOut.setGeometry(kX + 100, kY + 80, 200, 140);
    keptOut.show();
    ASSERT_TRUE(waitUntil([&] { return keptOut.painted; }));

    CaptureEngine engine;
    engine.requestPermission();
    ASSERT_TRUE(engine.hasPermission());
    engine.configuration().frameRate = 10;
    bool started = false;
    std::exception_ptr error;
    engine.startCapture(std::nullopt, std::nullopt, {}, Rect{{kX, kY}, {400, 300}},
                        [&](std::exception_ptr e) {
                            error = e;
                            started = true;
                        });
    ASSERT_TRUE(waitUntil([&] { return started; }));
    ASSERT_EQ(error, nullptr);
    waitUntil([] { return false; }, 1000);
    bool stopped = false;
    engine.stopCapture([&] { stopped = true; });
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 30000));
    QSettings().remove(kSaveLocationKey);

    ASSERT_TRUE(engine.outputURL());
    const auto frames = test::media::readPictures(*engine.outputURL(), 2);
    ASSERT_FALSE(frames.empty());
    // Frame 0, where the kept-out window lies (its centre and near its corners): the other
    // client's green, no red.
    for (auto [x, y] : {std::pair{200, 150}, {110, 90}, {290, 210}}) {
        const std::uint8_t* p = frames[0].at(x, y);
        EXPECT_LT(p[0], 120) << "red at (" << x << ", " << y << ")";
        EXPECT_GT(p[1], 150) << "green at (" << x << ", " << y << ")";
    }
}

}  // namespace
}  // namespace vistrel
