// The recorder bar is no task of the desktop's panel, nor are its popovers, its live overlays and
// its webcam preview: they are windows no window manager manages (override-redirect), which no
// panel lists, and they carry _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER as well,
// the bar's from before it is mapped. The real application on X servers of the test's own: once
// with the test as the window manager, which the bar never asks to map it, and once with openbox
// and tint2, whose clients it is not among.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QElapsedTimer>

#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "TempDir.h"
#include "TestEnvironment.h"

namespace vistrel {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A connection of the test's own to the application's X server.
class XClient {
public:
    explicit XClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~XClient() { xcb_disconnect(c_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    xcb_window_t focus() const {
        Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr),
                                                 &std::free);
        return reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
    }

    xcb_atom_t atom(const char* name) const {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : 0;
    }
    std::string text(xcb_window_t window, const char* property) const {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr),
            &std::free);
        if (!reply || reply->format != 8) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }
    std::vector<uint32_t> values(xcb_window_t window, const char* property) const {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                nullptr),
            &std::free);
        if (!reply || reply->format != 32) return {};
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        return {data, data + xcb_get_property_value_length(reply.get()) / 4};
    }
    // Whether the window's _NET_WM_STATE holds both states that keep it off panels and pagers.
    bool skipsTaskbarAndPager(xcb_window_t window) const { return skips(values(window, "_NET_WM_STATE")); }
    bool skips(const std::vector<uint32_t>& state) const {
        const auto holds = [&](const char* name) {
            return std::find(state.begin(), state.end(), atom(name)) != state.end();
        };
        return holds("_NET_WM_STATE_SKIP_TASKBAR") && holds("_NET_WM_STATE_SKIP_PAGER");
    }

private:
    xcb_connection_t* c_;
};

std::string stateNames(const XClient& x, const std::vector<uint32_t>& state) {
    std::string names;
    for (uint32_t atom : state) {
        Reply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(x.connection(), xcb_get_atom_name(x.connection(), atom), nullptr),
            &std::free);
        if (name)
            names += std::string(xcb_get_atom_name_name(name.get()),
                                 static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get()))) +
                     " ";
    }
    return names.empty() ? "none" : names;
}

xcb_window_t id(const QString& window) { return static_cast<xcb_window_t>(window.toULong()); }

// The bar is no client of a window manager at all (it maps itself, override-redirect: a window
// manager would stack it below a focused full-screen window), so no panel can list it; it carries
// the states that keep a window off panels and pagers all the same.
TEST(Taskbar, TheBarMapsItselfWithoutTheWindowManagerAndSaysItIsNoTask) {
    if (!test::xDisplay()) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay display({});
    ASSERT_FALSE(display.name().empty()) << display.error();

    // The test is the window manager: every map request of a top-level window comes to it, and it
    // hears of every window mapped.
    XClient manager(display.name());
    const uint32_t redirect[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    Reply<xcb_generic_error_t> refused(
        xcb_request_check(manager.connection(),
                          xcb_change_window_attributes_checked(manager.connection(), manager.root(),
                                                               XCB_CW_EVENT_MASK, redirect)),
        &std::free);
    ASSERT_FALSE(refused) << "another window manager runs";

    test::TempDir home;
    test::RunningApp app(display.name(), home.path(), {});
    ASSERT_TRUE(app.started());
    bool askedToMap = false;
    std::optional<bool> overrideRedirect;  // of the bar, once mapped
    std::vector<uint32_t> state;
    QElapsedTimer clock;
    clock.start();
    while (!overrideRedirect && app.started() && clock.elapsed() < 60000) {
        Reply<xcb_generic_event_t> event(xcb_poll_for_event(manager.connection()), &std::free);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        switch (event->response_type & 0x7F) {
            case XCB_MAP_REQUEST: {
                const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event.get())->window;
                if (manager.text(window, "WM_NAME") == "Record") askedToMap = true;
                xcb_map_window(manager.connection(), window);
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
                if (manager.text(mapped->window, "WM_NAME") == "Record") {
                    overrideRedirect = mapped->override_redirect != 0;
                    state = manager.values(mapped->window, "_NET_WM_STATE");
                }
                break;
            }
            case XCB_CONFIGURE_REQUEST: {
                // Granted as asked.
                const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event.get());
                std::vector<uint32_t> values;
                const uint16_t mask =
                    request->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                           XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT);
                if (mask & XCB_CONFIG_WINDOW_X) values.push_back(static_cast<uint32_t>(request->x));
                if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(static_cast<uint32_t>(request->y));
                if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(request->width);
                if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(request->height);
                xcb_configure_window(manager.connection(), request->window, mask, values.data());
                break;
            }
            default:
                break;
        }
        xcb_flush(manager.connection());
    }
    ASSERT_TRUE(overrideRedirect) << "the bar was never mapped\n" << app.output().toStdString();
    EXPECT_TRUE(*overrideRedirect) << "the bar is a window the window manager manages";
    EXPECT_FALSE(askedToMap) << "the bar asked the window manager to map it";
    EXPECT_TRUE(manager.skips(state)) << "state when mapped: " << stateNames(manager, state);
}

using test::bar::kButtonsBelowFaceTop;
using test::bar::kFaceTop;
using test::bar::kSettingsFromRight;

TEST(Taskbar, WithOpenboxAndTint2TheBarItsPopoverOverlaysAndPreviewAreNoTasks) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    test::PrivateDisplay::Options options;
    options.width = 1366;
    options.height = 768;
    options.windowManager = true;
    options.taskbar = true;
    test::PrivateDisplay display(options);
    ASSERT_FALSE(display.name().empty()) << display.error();
    XClient x(display.name());

    // The webcam preview shows with the bar; the live overlays come with each recording.
    test::TempDir home;
    QProcessEnvironment extra = test::recordingHome(home.path(), *pulse);
    extra.insert("VISTREL_GENERATED_CAMERA", "1");  // this machine has no camera
    test::writeAppSetting(home.path(), "OrvaneVistrel.showWebcam", true);
    test::writeAppSetting(home.path(), "OrvaneVistrel.showLiveClickRipple", true);
    test::writeAppSetting(home.path(), "OrvaneVistrel.showLiveKeyboardBadges", true);
    test::RunningApp app(display.name(), home.path(), {}, extra);
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto waitFor = [](const std::function<bool()>& condition) {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return condition();
    };

    // The bar is no client of the window manager, so not among those the panel lists; it says it
    // is no task all the same.
    const auto clients = x.values(x.root(), "_NET_CLIENT_LIST");
    EXPECT_EQ(std::find(clients.begin(), clients.end(), id(bar)), clients.end()) << "the bar is a client";
    EXPECT_TRUE(waitFor([&] { return x.skipsTaskbarAndPager(id(bar)); }))
        << stateNames(x, x.values(id(bar), "_NET_WM_STATE"));

    const QString preview = app.waitForWindow("Webcam Preview");
    ASSERT_FALSE(preview.isEmpty()) << app.output().toStdString();
    EXPECT_TRUE(x.skipsTaskbarAndPager(id(preview))) << stateNames(x, x.values(id(preview), "_NET_WM_STATE"));

    // The settings popover, below the Settings button.
    const std::optional<QRect> barWindow = app.geometry(bar);
    ASSERT_TRUE(barWindow);
    app.click({barWindow->right() + 1 - kSettingsFromRight, kFaceTop + kButtonsBelowFaceTop});
    QString popover;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& window : app.xdotool({"search", "--onlyvisible", "--pid", app.processId()})) {
            const std::optional<QRect> g = app.geometry(window);
            if (window != bar && window != preview && g && g->width() >= 260 && g->top() > kFaceTop &&
                g->top() < barWindow->bottom())
                popover = window;
        }
        return !popover.isEmpty();
    })) << app.output().toStdString();
    EXPECT_TRUE(x.skipsTaskbarAndPager(id(popover))) << stateNames(x, x.values(id(popover), "_NET_WM_STATE"));
    app.key(popover, "Escape");
    // Gone before the shortcut: while it is open its grab takes every key.
    ASSERT_TRUE(app.waitForWindowGone(popover));
    // The popover's focus went back to the root as it closed, and openbox then gives it to a
    // window of its own; focused before that, the bar would lose the focus to it again.
    EXPECT_TRUE(waitFor([&] {
        const xcb_window_t focus = x.focus();
        return focus > XCB_INPUT_FOCUS_POINTER_ROOT && focus != x.root() && focus != id(popover);
    })) << "the focus stayed at " << x.focus();

    // A recording: its two overlays (windows the size of the screen, shown while a ring or badge
    // shows) exist from its start.
    app.key(bar, "ctrl+shift+r");
    const xcb_window_t focusAtTheKey = x.focus();
    std::vector<QString> overlays;
    EXPECT_TRUE(waitFor([&] {
        overlays.clear();
        for (const QString& window : app.xdotool({"search", "--pid", app.processId()})) {
            const std::optional<QRect> g = app.geometry(window);
            if (g && g->size() == QSize(options.width, options.height)) overlays.push_back(window);
        }
        return overlays.size() == 2;
    })) << overlays.size() << " overlays; the focus after the shortcut was on " << focusAtTheKey << "\n"
        << app.output().toStdString();
    for (const QString& overlay : overlays)
        EXPECT_TRUE(x.skipsTaskbarAndPager(id(overlay)))
            << stateNames(x, x.values(id(overlay), "_NET_WM_STATE"));
    app.key(bar, "ctrl+period");
}

}  // namespace
}  // namespace vistrel
