#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "TestEnvironment.h"
#include "views/recorder/WebcamPreviewController.h"
#include "views/recorder/WindowAccessor.h"

namespace vistrel::views {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The application of this test process, on the real X server; none outside scripts/test.
QApplication* xApplication() {
    static QApplication* app = []() -> QApplication* {
        const auto display = test::xDisplay();
        if (!display) return nullptr;
        setenv("DISPLAY", display->c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "test_views_recorder";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return app;
}

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the event loop until `condition` holds, at most `ms`; a busy machine gets the time it needs.
bool waitUntil(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A second connection to the X server that reads what the window manager would read.
class XReader {
public:
    XReader() : c_(xcb_connect(test::xDisplay()->c_str(), nullptr)) {}
    ~XReader() { xcb_disconnect(c_); }
    xcb_connection_t* connection() const { return c_; }

    xcb_atom_t atom(const char* name) const {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : 0;
    }
    std::vector<uint32_t> property(xcb_window_t window, const char* name) const {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr),
            &std::free);
        std::vector<uint32_t> values;
        if (!reply || reply->format != 32) return values;
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        return values;
    }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    // Children of the root, bottom to top.
    std::vector<xcb_window_t> stacking() const {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root()), nullptr),
                                           &std::free);
        const auto* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    void setCurrentDesktop(uint32_t desktop) const {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root(), atom("_NET_CURRENT_DESKTOP"),
                            XCB_ATOM_CARDINAL, 32, 1, &desktop);
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
};

// The recorder window as the application builds it: content plus the accessor behind it.
QWidget* makeRecorderWindow() {
    auto* window = new QWidget;
    window->setWindowTitle("Record");
    auto* layout = new QVBoxLayout(window);
    auto* label = new QLabel("Recorder bar", window);
    label->setFixedSize(300, 40);
    layout->addWidget(label);
    new WindowAccessor(window);
    return window;
}

class WindowAccessorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!xApplication()) GTEST_SKIP() << "needs the test X server (scripts/test)";
    }
};

TEST_F(WindowAccessorTest, TheBarFloatsOnEveryDesktopAboveAllWindowsAndOutOfCaptures) {
    for (const bool shownBeforeSetUp : {false, true}) {
        std::unique_ptr<QWidget> window(makeRecorderWindow());
        auto* accessor = window->findChild<WindowAccessor*>();
        if (shownBeforeSetUp) window->show();
        ASSERT_TRUE(waitUntil([&] { return accessor->configuredWindow() == window.get(); }));
        window->show();
        XReader x;
        auto nativeId = [&] { return static_cast<xcb_window_t>(window->windowHandle()->winId()); };
        // The desktop properties follow the window's final native window on the next turn.
        ASSERT_TRUE(waitUntil([&] {
            return window->isVisible() && !x.property(nativeId(), "_NET_WM_DESKTOP").empty() &&
                   !x.property(nativeId(), "_VISTREL_EXCLUDE_FROM_CAPTURE").empty();
        }));

        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(window->windowFlags() & Qt::NoDropShadowWindowHint);
        // No window manager manages it (it stays above full-screen windows by itself).
        EXPECT_TRUE(window->windowFlags() & Qt::X11BypassWindowManagerHint);
        // Opaque, of the screen's own visual (shaped to its face by the bar's view).
        EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));

        const auto id = nativeId();
        const auto state = x.property(id, "_NET_WM_STATE");
        for (const char* wanted : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                                   "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
            EXPECT_NE(std::find(state.begin(), state.end(), x.atom(wanted)), state.end())
                << wanted << " shownBeforeSetUp=" << shownBeforeSetUp;
        }
        EXPECT_EQ(x.property(id, "_NET_WM_DESKTOP"), std::vector<uint32_t>{0xFFFFFFFF});
        EXPECT_EQ(x.property(id, "_VISTREL_EXCLUDE_FROM_CAPTURE"), std::vector<uint32_t>{1});
        const auto motif = x.property(id, "_MOTIF_WM_HINTS");
        ASSERT_GE(motif.size(), 3u);
        EXPECT_TRUE(motif[0] & 2u) << "decorations are given";
        EXPECT_EQ(motif[2], 0u) << "no title bar, border or buttons";

        // 33 points below the top of the screen, centred in its available area.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(window->frameGeometry().top(), screen.top() + 33);
        EXPECT_NEAR(window->frameGeometry().center().x(), available.center().x(), 1);
        EXPECT_EQ(window->size(), window->sizeHint()) << "the size follows the content";
    }
}

// Showing the bar again after its stays-on-top flag changed makes Qt give it a new native
// window: that one is kept off taskbars and pagers too.
TEST_F(WindowAccessorTest, EveryNativeWindowOfTheBarIsLeftOffTaskbars) {
    std::unique_ptr<QWidget> window(makeRecorderWindow());
    auto* accessor = window->findChild<WindowAccessor*>();
    window->show();
    ASSERT_TRUE(
        waitUntil([&] { return accessor->configuredWindow() == window.get() && window->isVisible(); }));
    XReader x;
    auto nativeId = [&] { return static_cast<xcb_window_t>(window->windowHandle()->winId()); };
    auto skips = [&](xcb_window_t id) {
        const auto state = x.property(id, "_NET_WM_STATE");
        return std::find(state.begin(), state.end(), x.atom("_NET_WM_STATE_SKIP_TASKBAR")) != state.end() &&
               std::find(state.begin(), state.end(), x.atom("_NET_WM_STATE_SKIP_PAGER")) != state.end();
    };
    ASSERT_TRUE(waitUntil([&] { return skips(nativeId()); }));
    for (const bool onTop : {false, true}) {
        const xcb_window_t before = nativeId();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        window->show();
        EXPECT_TRUE(waitUntil([&] {
            return nativeId() != before && window->isVisible() && skips(nativeId());
        })) << "stays on top: "
            << onTop << ", the same native window: " << (nativeId() == before);
    }
}

// A window raised over the bar (any window not kept above the others: a window manager's frame,
// or, as here without one, a plain window) finds the bar back above it; a desktop change raises
// the bar again too. Both end with the window.
TEST_F(WindowAccessorTest, TheBarComesBackAboveAWindowRaisedOverItAndAfterADesktopChange) {
    auto* window = makeRecorderWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<WindowAccessor> accessor = window->findChild<WindowAccessor*>();
    ASSERT_TRUE(accessor);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return accessor->configuredWindow() && window->isVisible(); }));
    pump(50);

    QWidget cover;  // another window placed above the bar
    cover.setGeometry(0, 0, 400, 200);
    cover.show();
    XReader x;
    const auto bar = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const auto other = static_cast<xcb_window_t>(cover.windowHandle()->winId());
    auto position = [&](xcb_window_t w) {
        const auto order = x.stacking();
        return std::find(order.begin(), order.end(), w) - order.begin();
    };
    for (int round = 0; round < 3; ++round) {
        // Raised by another client, as a window manager raises its frames.
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(x.connection(), other, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_flush(x.connection());
        EXPECT_TRUE(waitUntil([&] { return position(bar) > position(other); }))
            << "round " << round << ": the bar stays below the window raised over it";
    }

    const int raised = accessor->desktopRaiseCount();
    x.setCurrentDesktop(1);
    EXPECT_TRUE(waitUntil([&] { return accessor->desktopRaiseCount() > raised; }));
    EXPECT_TRUE(waitUntil([&] { return position(bar) > position(other); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowHandle()->winId(), bar) << "the same window, not a new one";

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(accessor) << "the accessor and its desktop watch go with the window";
    x.setCurrentDesktop(0);
    pump(100);  // nobody is left to react, and nothing crashes
}

TEST_F(WindowAccessorTest, TheBarMovesWhenDraggedByItsBackground) {
    std::unique_ptr<QWidget> window(makeRecorderWindow());
    window->show();
    ASSERT_TRUE(waitUntil(
        [&] { return window->findChild<WindowAccessor*>()->configuredWindow() && window->isVisible(); }));
    pump(50);
    const QPoint start = window->pos();
    QWidget* label = window->findChild<QLabel*>();
    const QPoint grab = label->mapTo(window.get(), QPoint(10, 10));
    // Presses on content that takes no clicks reach the window and drag it.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(window->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    };
    const QPoint at = label->mapFrom(window.get(), grab);
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(40, 25), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(40, 25), Qt::NoButton);
    pump(50);
    EXPECT_EQ(window->pos(), start + QPoint(40, 25));
}

TEST_F(WindowAccessorTest, WithoutAWindowNothingIsSetUp) {
    WindowAccessor lonely;
    pump(20);
    EXPECT_EQ(lonely.configuredWindow(), nullptr);
}

// MARK: - Floating webcam preview on the X server

// A plain window of another client, filled with one colour by the server.
class ColourWindow {
public:
    ColourWindow(const XReader& x, int left, int top, int width, int height, uint32_t rgb)
        : c_(x.connection()) {
        window_ = xcb_generate_id(c_);
        const uint32_t values[] = {rgb, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, x.root(), static_cast<int16_t>(left),
                          static_cast<int16_t>(top), static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~ColourWindow() {
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

// The screen's pixel at (x, y) as 0xRRGGBB, read from the root window as a display recording
// reads it.
uint32_t screenPixel(const XReader& x, int left, int top) {
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x.connection(),
                            xcb_get_image(x.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(),
                                          static_cast<int16_t>(left), static_cast<int16_t>(top), 1, 1, ~0u),
                            nullptr),
        &std::free);
    if (!image) return 0xFFFFFFFF;
    uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
    return pixel & 0xFFFFFF;
}

void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    process.waitForFinished(10000);
}

// Without a picture (its camera could not be opened) the preview covers nothing but its outline
// (its shape, with or without a compositing manager): the screen (and so a recording of it) shows
// what lies under the square. It takes the keyboard focus when it appears, and its close button
// fades in under the pointer and closes it.
TEST_F(WindowAccessorTest, WithoutAPictureThePreviewLeavesTheScreenUnderItsSquareVisible) {
    XReader x;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ColourWindow under(x, area.right() - 400, area.bottom() - 400, 400, 400, 0xD02020);
    std::free(xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr));

    WebcamPreviewController controller(
        [](const std::optional<CaptureDevice>&) -> std::unique_ptr<platform::CameraSource> {
            throw platform::CameraError("device busy");
        },
        [] {
            return std::optional<CaptureDevice>(CaptureDevice{"/dev/video0", "Cam"});
        });
    controller.show(std::nullopt);
    ASSERT_TRUE(controller.isVisible());
    QWidget* window = controller.previewWindow();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }))
        << "the new preview is the active window";

    WebcamPreviewView* view = controller.previewView();
    const QRect square = view->previewRect().toRect().translated(window->geometry().topLeft());
    EXPECT_TRUE(waitUntil([&] {
        return screenPixel(x, square.center().x(), square.center().y()) == 0xD02020;
    })) << std::hex
        << screenPixel(x, square.center().x(), square.center().y());
    EXPECT_EQ(screenPixel(x, square.left() + 60, square.top() + 60), 0xD02020u);
    // The outline is there: its band is drawn over the window under it.
    EXPECT_TRUE(waitUntil([&] { return screenPixel(x, square.center().x(), square.top()) != 0xD02020; }));

    // Real pointer: onto the outline, then onto the close button, which fades in and closes.
    xdotool({"mousemove", QString::number(square.center().x()), QString::number(square.top())});
    ASSERT_TRUE(waitUntil([&] { return view->isHovered(); }));
    EXPECT_TRUE(view->closeButton()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return view->closeButtonOpacity() == 1.0; }));
    const QPoint button = view->closeButton()->mapToGlobal(view->closeButton()->rect().center());
    xdotool({"mousemove", QString::number(button.x()), QString::number(button.y())});
    pump(50);
    xdotool({"click", "1"});
    EXPECT_TRUE(waitUntil([&] { return !controller.isVisible(); }));
    xdotool({"mousemove", "10", "10"});
    pump(50);
}

}  // namespace
}  // namespace vistrel::views
