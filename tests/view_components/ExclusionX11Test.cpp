#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QLabel>

#include <xcb/xcb.h>

#include "TestEnvironment.h"
#include "core/support/CaptureExclusion.h"
#include "designkit/OrvaneBackdrop.h"
#include "views/components/ExcludeFromScreenCapture.h"

namespace {

// This executable talks to the suite's X server through Qt's xcb platform. The shared test
// main only picks offscreen when nothing else was asked for, so ask before it runs.
const bool kUseXcb = [] {
    const char* display = std::getenv("VISTREL_TEST_DISPLAY");
    if (display && *display) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("DISPLAY", display, 1);
    }
    return true;
}();

struct Free {
    void operator()(void* p) const { std::free(p); }
};

// Reads the exclusion property of `window` through a connection of its own, as the capture
// engine would.
std::optional<uint32_t> readProperty(const std::string& display, xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> conn(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return std::nullopt;
    const char* name = vistrel::capture_exclusion::kPropertyName;
    std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return std::nullopt;
    std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
    return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
}

TEST(ExcludeFromScreenCaptureX11, MarkedWindowCarriesThePropertyOnTheServer) {
    auto display = vistrel::test::xDisplay();
    if (!display) GTEST_SKIP() << "no X server (run through scripts/test)";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    QWidget marked;
    marked.resize(200, 120);
    vistrel::views::excludeFromScreenCapture(new QLabel("export", &marked));
    QWidget plain;
    plain.resize(200, 120);
    marked.show();
    plain.show();
    QApplication::processEvents();

    EXPECT_EQ(readProperty(*display, static_cast<xcb_window_t>(marked.winId())),
              vistrel::capture_exclusion::kExcludedValue);
    EXPECT_FALSE(readProperty(*display, static_cast<xcb_window_t>(plain.winId())).has_value());
}

// The editor and export windows also turn title-less, which gives the window a new native
// window: the new one must carry the property too.
TEST(ExcludeFromScreenCaptureX11, TitleLessWindowKeepsThePropertyOnItsNewNativeWindow) {
    auto display = vistrel::test::xDisplay();
    if (!display) GTEST_SKIP() << "no X server (run through scripts/test)";
    QWidget window;
    window.resize(240, 160);
    auto* content = new QLabel("editor", &window);
    vistrel::views::excludeFromScreenCapture(content);
    window.show();
    QApplication::processEvents();
    vistrel::designkit::orvaneTransparentWindow(content);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(readProperty(*display, static_cast<xcb_window_t>(window.winId())),
              vistrel::capture_exclusion::kExcludedValue);
}

}  // namespace
