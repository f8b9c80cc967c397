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
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "TestEnvironment.h"
#include "designkit/OrvaneBackdrop.h"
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
        EXPECT_EQ(window->testAttribute(Qt::WA_TranslucentBackground), designkit::compositorActive());

        const auto id = nativeId();
        const auto state = x.property(id, "_NET_WM_STATE");
        for (const char* wanted : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"}) {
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

TEST_F(WindowAccessorTest, ADesktopChangeRaisesTheBarAgainUntilTheWindowCloses) {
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
    cover.raise();
    XReader x;
    const auto bar = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const auto other = static_cast<xcb_window_t>(cover.windowHandle()->winId());
    auto position = [&](xcb_window_t w) {
        const auto order = x.stacking();
        return std::find(order.begin(), order.end(), w) - order.begin();
    };
    ASSERT_TRUE(waitUntil([&] { return position(other) > position(bar); }));

    x.setCurrentDesktop(1);
    EXPECT_TRUE(waitUntil([&] { return position(bar) > position(other); }))
        << "raised above the other window";
    EXPECT_GE(accessor->desktopRaiseCount(), 1);  // other clients of the server may switch too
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

}  // namespace
}  // namespace vistrel::views
