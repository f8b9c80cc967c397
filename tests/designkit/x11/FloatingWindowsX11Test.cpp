// The kit's floating windows on an X server of the test's own (so that a compositing manager can
// come and go and windows can be raised without other tests' windows around): windows the window
// manager does not manage stay above the windows it manages, in their rank order, and leave other
// clients' unmanaged windows alone; a shaped window is opaque of the screen's visual without a
// compositing manager and has an alpha channel, and no shadow, under one that draws shadows
// (`xcompmgr -c`), following one that starts or stops.
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QWindow>

#include "PrivateDisplay.h"
#include "TestEnvironment.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "designkit/OrvaneBackdrop.h"
#include "designkit/OrvanePainting.h"
#include "designkit/OrvaneShapedWindow.h"
#include "designkit/X11WindowProperties.h"

namespace vistrel::designkit {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

constexpr std::uint32_t kDesktopColour = 0x4a6078;
constexpr std::uint32_t kFaceColour = 0xd04020;

// Ends the application, then its X server, once every test has run: the server would outlive the
// process otherwise.
class PrivateDisplayEnd : public ::testing::Environment {
public:
    PrivateDisplayEnd(QApplication* application, test::PrivateDisplay* display)
        : application_(application), display_(display) {}
    void TearDown() override {
        delete application_;
        delete display_;
    }

private:
    QApplication* application_;
    test::PrivateDisplay* display_;
};

// The X server of these tests and the application on it, made once for the process.
test::PrivateDisplay* privateDisplay() {
    static test::PrivateDisplay* display = []() -> test::PrivateDisplay* {
        if (!test::xDisplay()) return nullptr;
        test::PrivateDisplay::Options options;
        options.width = 1024;
        options.height = 768;
        auto* made = new test::PrivateDisplay(options);
        if (made->name().empty()) return nullptr;
        setenv("DISPLAY", made->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "test_designkit_desktop";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        applyOrvaneApplicationStyle(*app);
        ::testing::AddGlobalTestEnvironment(new PrivateDisplayEnd(app, made));
        return made;
    }();
    return display;
}

bool waitUntil(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The server as another client sees it.
class Server {
public:
    explicit Server(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~Server() { xcb_disconnect(c_); }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // A plain window of this client, one colour, mapped (override-redirect: no window manager
    // would manage it).
    xcb_window_t window(int x, int y, int width, int height, std::uint32_t rgb, bool overrideRedirect,
                        xcb_window_t parent = 0) const {
        const xcb_window_t id = xcb_generate_id(c_);
        const std::uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, parent ? parent : root_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, id);
        sync();
        return id;
    }
    void raise(xcb_window_t window) const {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
        sync();
    }
    void sync() const { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // The root's children, bottom to top.
    std::vector<xcb_window_t> stacking() const {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr), &std::free);
        if (!tree) return {};
        const auto* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    // Whether the windows lie in this order, bottom to top (others may lie between).
    bool inOrder(const std::vector<xcb_window_t>& windows) const {
        const auto order = stacking();
        std::ptrdiff_t last = -1;
        for (xcb_window_t window : windows) {
            const auto at = std::find(order.begin(), order.end(), window) - order.begin();
            if (at == static_cast<std::ptrdiff_t>(order.size()) || at <= last) return false;
            last = at;
        }
        return true;
    }
    int depth(xcb_window_t window) const {
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr),
                                                 &std::free);
        return geometry ? geometry->depth : 0;
    }
    xcb_atom_t atom(const char* name) const { return platform::X11WindowProperties(c_).atom(name); }
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* name) const {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 16),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 32) return {};
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }
    // The number of rectangles of the window's bounding (or input) shape (1 for an unshaped window).
    int shapeRectangles(xcb_window_t window, xcb_shape_kind_t kind = XCB_SHAPE_SK_BOUNDING) const {
        Reply<xcb_shape_get_rectangles_reply_t> shape(
            xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, window, kind), nullptr), &std::free);
        return shape ? xcb_shape_get_rectangles_rectangles_length(shape.get()) : 0;
    }
    // The screen's colour at a point (0xRRGGBB), as a plain read of the root gives it.
    std::uint32_t pixel(int x, int y) const {
        Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(c_,
                                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                                              static_cast<std::int16_t>(y), 1, 1, ~0u),
                                nullptr),
            &std::free);
        if (!image || xcb_get_image_data_length(image.get()) < 4) return 0xFFFFFFFF;
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_image_data(image.get()), 4);
        return value & 0xFFFFFF;
    }
    // Another colour for a plain window of this client (as `window` made it).
    void repaint(xcb_window_t window, std::uint32_t rgb) const {
        xcb_change_window_attributes(c_, window, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(c_, 0, window, 0, 0, 0, 0);
        sync();
    }
    void paintDesktop(std::uint32_t rgb) const {
        xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
        sync();
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

xcb_window_t nativeId(const QWidget& window) {
    return static_cast<xcb_window_t>(window.windowHandle()->winId());
}

// A floating window the window manager does not manage: a face of one colour, rounded, its
// window's face (OrvaneShapedWindow::setFace), in a window with 20 pixels of room around it;
// with `shadow`, a soft shadow painted beneath the face (radius 12, 4 down: within the room).
class Floating : public OrvaneShapedWindow {
public:
    explicit Floating(const QRect& place, Qt::WindowFlags type = Qt::Window, bool shadow = false)
        : OrvaneShapedWindow(nullptr, type | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
          shadow_(shadow) {
        setGeometry(place);
        face_.addRoundedRect(QRectF(rect()).adjusted(20, 20, -20, -20), 12, 12);
        setFace(QRegion(face_.toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (shadow_) drawShadow(painter, face_, Color::black.withOpacity(0.5), 12, 0, 4);
        painter.fillPath(face_, QColor::fromRgb(kFaceColour));
    }

private:
    QPainterPath face_;
    bool shadow_;
};

class FloatingWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
};

TEST_F(FloatingWindows, UnmanagedWindowsStayAboveTheManagedOnesInTheirRankOrderAndLeaveOthersAlone) {
    const Server server(privateDisplay()->name());
    Floating bar(QRect(100, 100, 300, 100));
    Floating preview(QRect(150, 150, 300, 300));
    orvaneKeepAboveManagedWindows(&bar, 1);
    orvaneKeepAboveManagedWindows(&preview, 0);
    bar.show();
    preview.show();  // made later: on top at first
    ASSERT_TRUE(waitUntil([&] { return bar.windowHandle()->isExposed() && preview.windowHandle()->isExposed(); }));
    EXPECT_TRUE(waitUntil([&] { return server.inOrder({nativeId(preview), nativeId(bar)}); }))
        << "the preview lies above the bar";

    // A window of the application that no rank holds (a popup, a menu) lies above them.
    Floating menu(QRect(120, 120, 100, 100), Qt::ToolTip);
    menu.show();
    ASSERT_TRUE(waitUntil([&] { return menu.windowHandle()->isExposed(); }));

    // Another client's window raised over them again and again (a window manager's frames are
    // raised so): they come back above it, in their order.
    const xcb_window_t managed = server.window(0, 0, 600, 600, 0x20a040, false);
    for (int round = 0; round < 5; ++round) {
        server.raise(managed);
        EXPECT_TRUE(waitUntil([&] {
            return server.inOrder({managed, nativeId(preview), nativeId(bar), nativeId(menu)});
        })) << "round " << round;
    }
    // A window manager's frame that it made override-redirect (fluxbox does), holding its client
    // (a window with WM_STATE): they come back above it too.
    const xcb_window_t frame = server.window(0, 0, 600, 600, 0x2040a0, true);
    const xcb_window_t client = server.window(0, 0, 600, 600, 0x2040a0, false, frame);
    const std::uint32_t normalState[] = {1, 0};
    xcb_change_property(server.connection(), XCB_PROP_MODE_REPLACE, client, server.atom("WM_STATE"),
                        server.atom("WM_STATE"), 32, 2, normalState);
    server.raise(frame);
    EXPECT_TRUE(waitUntil([&] { return server.inOrder({frame, nativeId(preview), nativeId(bar), nativeId(menu)}); }))
        << "below a frame that holds a client";
    xcb_destroy_window(server.connection(), frame);

    // Another client's unmanaged window (its menu, a screen locker) stays above them: they go
    // back just above the managed window raised under it.
    const xcb_window_t locker = server.window(0, 0, 50, 50, 0x000000, true);
    const std::uint32_t belowLocker[] = {locker, XCB_STACK_MODE_BELOW};
    xcb_configure_window(server.connection(), managed, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         belowLocker);
    server.sync();
    EXPECT_TRUE(waitUntil([&] {
        return server.inOrder({managed, nativeId(preview), nativeId(bar), nativeId(menu), locker});
    })) << "another client's unmanaged window was covered";
    xcb_destroy_window(server.connection(), managed);
    xcb_destroy_window(server.connection(), locker);
    server.sync();
}

TEST_F(FloatingWindows, AShapedWindowHasAnAlphaChannelAndNoShadowOnlyWhileACompositingManagerRuns) {
    const Server server(privateDisplay()->name());
    server.paintDesktop(kDesktopColour);
    const QRect place(300, 300, 200, 120);
    Floating floating(place);
    floating.show();
    ASSERT_TRUE(waitUntil([&] { return floating.windowHandle()->isExposed(); }));
    const QPoint faceCentre = place.center();
    // The room around the face, and a band outside the window, where a shadow would fall.
    const std::vector<QPoint> around = {place.topLeft() + QPoint(3, 3), place.bottomRight() - QPoint(3, 3),
                                        place.bottomRight() + QPoint(10, 10), QPoint(place.center().x(), place.bottom() + 12),
                                        QPoint(place.right() + 12, place.center().y())};
    const auto shows = [&](int depth) {
        return waitUntil([&] {
            if (!floating.isVisible() || !floating.windowHandle() || !floating.windowHandle()->isExposed() ||
                server.depth(nativeId(floating)) != depth)
                return false;
            if (server.pixel(faceCentre.x(), faceCentre.y()) != kFaceColour) return false;
            // The desktop as the screen shows it far from any window (xcompmgr shows a root
            // without a wallpaper grey).
            const std::uint32_t desktop = server.pixel(0, 767);
            return std::all_of(around.begin(), around.end(),
                               [&](const QPoint& p) { return server.pixel(p.x(), p.y()) == desktop; });
        });
    };
    const auto describe = [&] {
        std::string seen = "depth " + std::to_string(server.depth(nativeId(floating))) + ", desktop " +
                           std::to_string(server.pixel(0, 767)) + ", around";
        for (const QPoint& p : around) seen += " " + std::to_string(server.pixel(p.x(), p.y()));
        return seen;
    };

    EXPECT_TRUE(shows(24)) << describe();
    EXPECT_FALSE(compositorActive());
    ASSERT_TRUE(privateDisplay()->startCompositingManager({"xcompmgr", "-c"})) << privateDisplay()->error();
    EXPECT_TRUE(shows(32)) << "under xcompmgr -c: " << describe();
    EXPECT_TRUE(compositorActive());
    EXPECT_EQ(floating.remakeCount(), 1);
    EXPECT_EQ(floating.geometry(), place);
    // Shown whole (with nothing painted around its face here), clicked only on its face.
    EXPECT_EQ(server.shapeRectangles(nativeId(floating)), 1);
    EXPECT_GT(server.shapeRectangles(nativeId(floating), XCB_SHAPE_SK_INPUT), 1) << "clicks reach the room";
    EXPECT_EQ(server.cardinals(nativeId(floating), "_COMPTON_SHADOW"), std::vector<std::uint32_t>{0});

    privateDisplay()->stopCompositingManager();
    EXPECT_TRUE(shows(24)) << "after xcompmgr: " << describe();
    EXPECT_EQ(floating.remakeCount(), 2);
    EXPECT_GT(server.shapeRectangles(nativeId(floating)), 1) << "the new window lost its shape";
    EXPECT_EQ(server.cardinals(nativeId(floating), "_COMPTON_SHADOW"), std::vector<std::uint32_t>{0});

    // Hidden meanwhile: shown again with the visual of the moment.
    floating.hide();
    ASSERT_TRUE(privateDisplay()->startCompositingManager({"xcompmgr", "-c"})) << privateDisplay()->error();
    ASSERT_TRUE(waitUntil([&] { return compositorActive(); }));
    floating.show();
    EXPECT_TRUE(shows(32)) << "shown again under xcompmgr -c: " << describe();
    privateDisplay()->stopCompositingManager();
    EXPECT_TRUE(shows(24)) << describe();
}

// Made while a compositing manager that draws shadows runs: a window with a soft shadow painted
// around its face shows that shadow fading into the desktop, and nothing else — no box, no
// frozen copy of what lay beneath it — in the room around its face: where the shadow does not
// reach the room shows the desktop as it is now, also after it changed.
class FloatingUnderManager : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    void SetUp() override {
        if (!privateDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    }
    void TearDown() override {
        if (privateDisplay()) privateDisplay()->stopCompositingManager();
    }
};

TEST_P(FloatingUnderManager, AWindowMadeUnderItShowsItsSoftShadowAndWhatLiesBeneathAroundIt) {
    const Server server(privateDisplay()->name());
    ASSERT_TRUE(privateDisplay()->startCompositingManager(GetParam())) << privateDisplay()->error();
    ASSERT_TRUE(waitUntil([&] { return compositorActive(); }));
    const QRect place(300, 300, 200, 120);
    const QRect face = place.adjusted(20, 20, -20, -20);
    const int middle = place.center().x();
    // Another client's window beneath (a compositing manager shows a root without a wallpaper
    // in a colour of its own); `reference` shows it where no window of ours lies.
    const xcb_window_t beneath = server.window(place.x() - 50, place.y() - 50, 300, 220, kDesktopColour, true);
    const QPoint reference = place.topLeft() - QPoint(40, 40);
    const auto level = [&](int x, int y) { return static_cast<int>(server.pixel(x, y) & 0xff); };
    const auto beneathShows = [&](const std::vector<QPoint>& points) {
        const std::uint32_t seen = server.pixel(reference.x(), reference.y());
        return std::all_of(points.begin(), points.end(),
                           [&](const QPoint& p) { return server.pixel(p.x(), p.y()) == seen; });
    };
    // Beyond the shadow's reach (radius 12, 4 down): the window's corners, the room's outer
    // edge above and beside the face.
    const std::vector<QPoint> beyond = {place.topLeft() + QPoint(2, 2),     place.topRight() + QPoint(-2, 2),
                                        place.bottomLeft() + QPoint(2, -2), place.bottomRight() + QPoint(-2, -2),
                                        QPoint(middle, place.top() + 2),    QPoint(place.left() + 2, face.center().y()),
                                        QPoint(place.right() - 2, face.center().y())};
    const auto describe = [&] {
        std::string seen = "beneath " + std::to_string(server.pixel(reference.x(), reference.y())) +
                           ", beyond the shadow";
        for (const QPoint& p : beyond) seen += " " + std::to_string(server.pixel(p.x(), p.y()));
        seen += ", below the face";
        for (int d = 3; d <= 19; d += 4) seen += " " + std::to_string(server.pixel(middle, face.bottom() + d));
        return seen;
    };

    // Its native window made first and placed before it is mapped, as a window that places
    // itself when it is shown is (xcompmgr then keeps a shadow for it, which it draws within the
    // window beneath its pixels, until the window's size changes).
    Floating floating(place.translated(-100, -100), Qt::Window, true);
    floating.winId();
    floating.move(place.topLeft());
    floating.show();
    ASSERT_TRUE(waitUntil([&] { return floating.windowHandle()->isExposed(); }));
    EXPECT_EQ(server.depth(nativeId(floating)), 32);
    EXPECT_EQ(floating.geometry(), place);
    EXPECT_TRUE(waitUntil([&] {
        return server.pixel(reference.x(), reference.y()) == kDesktopColour &&
               server.pixel(face.center().x(), face.center().y()) == kFaceColour && beneathShows(beyond);
    })) << describe();
    // The shadow: dark close below the face, fading out before the window's edge.
    EXPECT_TRUE(waitUntil([&] {
        const int clear = level(reference.x(), reference.y());
        const int near = level(middle, face.bottom() + 3), mid = level(middle, face.bottom() + 9),
                  far = level(middle, face.bottom() + 15), edge = level(middle, place.bottom());
        return near < clear - 20 && near < mid && mid < far && far <= edge && edge >= clear - 2;
    })) << describe();

    // Something else beneath: the room shows it (the window is not repainted).
    server.repaint(beneath, 0x805030);
    EXPECT_TRUE(waitUntil([&] {
        return server.pixel(reference.x(), reference.y()) == 0x805030 && beneathShows(beyond);
    })) << describe();

    // Mapped again, and looked at before the application handles another event (before it
    // paints): transparent, not a still copy of what lay beneath when it was mapped.
    floating.hide();
    floating.show();
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) xcb_flush(x11->connection());
    const std::vector<QPoint> whole = {beyond[0], beyond[3], face.center()};
    QElapsedTimer clock;
    clock.start();
    while (server.inOrder({beneath, nativeId(floating)}) && clock.elapsed() < 20000 &&
           server.depth(nativeId(floating)) == 32 && !beneathShows(whole))
        QThread::msleep(20);
    server.repaint(beneath, 0x305080);
    clock.restart();
    while (!(server.pixel(reference.x(), reference.y()) == 0x305080 && beneathShows(whole)) && clock.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_TRUE(beneathShows(whole)) << "not painted yet: " << describe() << ", face "
                                     << server.pixel(face.center().x(), face.center().y());
    xcb_destroy_window(server.connection(), beneath);
    server.sync();
}

INSTANTIATE_TEST_SUITE_P(CompositingManagers, FloatingUnderManager,
                         ::testing::Values(std::vector<std::string>{"xcompmgr", "-c"},
                                           std::vector<std::string>{"picom", "-c", "-f"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             return std::string(info.param.front() == "xcompmgr" ? "XcompmgrShadows" : "PicomShadowsFading");
                         });

}  // namespace
}  // namespace vistrel::designkit
