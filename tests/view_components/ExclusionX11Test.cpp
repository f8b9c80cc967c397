#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>

#include <xcb/xcb.h>

#include "TestEnvironment.h"
#include "X11Windows.h"
#include "core/support/CaptureExclusion.h"
#include "designkit/OrvaneBackdrop.h"
#include "views/components/ExcludeFromScreenCapture.h"

namespace {

using vistrel::test::mappedWindowsTitled;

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

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A marked window that is changed after it was first shown and shown again must still be
// excluded: some changes give it a new native window, and Qt's widget keeps reporting the old
// id for it. The window the server has mapped is what must carry the property.
TEST(ExcludeFromScreenCaptureX11, AWindowChangedAfterShowingKeepsThePropertyOnTheWindowItMaps) {
    auto display = vistrel::test::xDisplay();
    if (!display) GTEST_SKIP() << "no X server (run through scripts/test)";
    struct Case {
        const char* name;
        std::function<void(QWidget& window, QWidget* content)> change;
    };
    const std::vector<Case> cases = {
        // The editor and export windows turn title-less once shown.
        {"title-less",
         [](QWidget&, QWidget* content) { vistrel::designkit::orvaneTransparentWindow(content); }},
        {"stays on top",
         [](QWidget& window, QWidget*) {
             window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
             window.show();
         }},
        // The floating bar's set-up: withdrawn, new flags, native window, shown again.
        {"floating bar",
         [](QWidget& window, QWidget*) {
             window.hide();
             window.setWindowFlags(window.windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::NoDropShadowWindowHint);
             window.winId();
             window.show();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = std::string("exclusion ") + c.name;
        QWidget window;
        window.setWindowTitle(QString::fromStdString(title));
        window.resize(240, 160);
        auto* content = new QLabel("editor", &window);
        vistrel::views::excludeFromScreenCapture(content);
        window.show();
        settle();
        c.change(window, content);
        settle();
        ASSERT_TRUE(window.isVisible());
        const auto mapped = mappedWindowsTitled(*display, title);
        ASSERT_EQ(mapped.size(), 1u);
        EXPECT_EQ(readProperty(*display, mapped.front()), vistrel::capture_exclusion::kExcludedValue);
    }
}

}  // namespace
