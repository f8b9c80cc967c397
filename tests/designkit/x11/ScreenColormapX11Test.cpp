// Windows as programs that read the screen window by window see them (`xwd -root`): a window
// whose colormap differs from the root's is read out of that window itself, over its whole
// rectangle, shape ignored. Every window of the application that uses the screen's default
// visual carries the screen's default colormap, also the native windows Qt makes anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWindow>

#include <xcb/xcb.h>

#include "TestEnvironment.h"
#include "X11Windows.h"
#include "designkit/OrvaneApplicationStyle.h"

namespace {

using vistrel::test::mappedWindowsTitled;

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

// Windows' attributes as another client sees them.
class Server {
public:
    explicit Server(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~Server() { xcb_disconnect(c_); }

    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_window_t window) const {
        return Reply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    }

    // Of the screen's default visual, with the screen's default colormap.
    bool readLikeTheRoot(xcb_window_t window) const {
        auto a = attributes(window);
        return a && a->visual == screen_->root_visual && a->colormap == screen_->default_colormap;
    }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_;
};

bool waitUntil(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(ScreenColormapX11, EveryWindowOfTheDefaultVisualCarriesTheScreensColormap) {
    const auto display = vistrel::test::xDisplay();
    if (!display) GTEST_SKIP() << "no X server (run through scripts/test)";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    vistrel::designkit::applyOrvaneApplicationStyle(*qApp);
    const Server server(*display);

    struct Case {
        const char* name;
        Qt::WindowFlags flags;
        // What happens to the window once it has been shown.
        std::function<void(QWidget&)> then;
    };
    const std::vector<Case> cases = {
        {"plain window", Qt::Window, nullptr},
        // Menus, popovers: override-redirect windows.
        {"popup", Qt::Popup, nullptr},
        {"tool tip", Qt::ToolTip, nullptr},
        // Shown again after its stays-on-top flag changed: Qt's xcb platform maps a native
        // window made anew, without telling anyone.
        {"stays on top once shown", Qt::Window,
         [](QWidget& window) {
             window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
             window.show();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = std::string("colormap ") + c.name;
        QWidget window(nullptr, c.flags);
        window.setWindowTitle(QString::fromStdString(title));
        window.setGeometry(100, 100, 240, 160);
        new QLabel(QStringLiteral("content"), &window);

        // Already when Qt has made the native window, before it is mapped.
        const auto created = static_cast<xcb_window_t>(window.winId());
        EXPECT_TRUE(waitUntil([&] { return server.readLikeTheRoot(created); }));

        window.show();
        if (c.then) {
            ASSERT_TRUE(waitUntil([&] { return mappedWindowsTitled(*display, title).size() == 1; }));
            c.then(window);
        }
        // Every window the server maps for it, whatever id Qt reports.
        EXPECT_TRUE(waitUntil([&] {
            const auto mapped = mappedWindowsTitled(*display, title);
            const QWindow* handle = window.windowHandle();
            return !mapped.empty() && server.readLikeTheRoot(mapped.front()) && handle &&
                   static_cast<xcb_window_t>(handle->winId()) == mapped.front();
        }));
        window.close();
    }
}

}  // namespace
