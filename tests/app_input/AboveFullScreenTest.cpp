// The recorder bar over a full-screen window: the real application on an X server of the test's
// own with a window manager (openbox, and fluxbox), and a window of the test's own in
// _NET_WM_STATE_FULLSCREEN holding the keyboard, as a video player shown full-screen does. Window
// managers stack a focused full-screen window above every window they manage; the bar, its
// popover and the recording bar show above it all the same, and real clicks on them (xdotool)
// reach them: Settings opens its popover, Record starts a recording, Stop stops it. The
// full-screen window stays full-screen and keeps the keyboard meanwhile, also while the
// application starts.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Desktop.h"
#include "PrivateDisplay.h"
#include "RunningApp.h"
#include "ScreenAsSeen.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "designkit/X11WindowProperties.h"

namespace vistrel {
namespace {

using test::describe;

using test::kDesktopColour;
constexpr std::uint32_t kFullScreenColour = 0x20a040;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A window of the test's own, one colour, that asks the window manager to show it full-screen
// from the start and accepts the keyboard.
class FullScreenWindow {
public:
    explicit FullScreenWindow(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {kFullScreenColour, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 100, 100, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        constexpr char title[] = "Full Screen";
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        // WM_HINTS: input (flag 1) true.
        const std::uint32_t hints[9] = {1, 1};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                            hints);
        const xcb_atom_t fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1,
                            &fullScreen);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
    }
    ~FullScreenWindow() {
        xcb_destroy_window(c_, window_);
        xcb_disconnect(c_);
    }
    FullScreenWindow(const FullScreenWindow&) = delete;
    FullScreenWindow& operator=(const FullScreenWindow&) = delete;

    xcb_window_t id() const { return window_; }

    // Shown full-screen now: its state says so and it covers the whole screen.
    bool isFullScreen() const {
        const auto state = atoms(window_, "_NET_WM_STATE");
        if (std::find(state.begin(), state.end(), atom("_NET_WM_STATE_FULLSCREEN")) == state.end()) return false;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window_), nullptr),
                                                 &std::free);
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window_, root_, 0, 0), nullptr),
            &std::free);
        return geometry && origin && origin->dst_x == 0 && origin->dst_y == 0 && geometry->width == width_ &&
               geometry->height == height_;
    }
    // It holds the keyboard focus, and its window manager has taken it as its active window (and
    // has stacked it as such: a window manager puts a focused full-screen window in a layer above
    // its others when it learns of the focus).
    bool holdsKeyboard() const {
        Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr),
                                                 &std::free);
        return focus && focus->focus == window_ && activeWindow() == window_;
    }
    // Asks the window manager to activate it (focus and raise it), as a task switcher does.
    void activate() const {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window_;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;  // from a pager: honoured whatever the focus-stealing rules
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }
    std::string describe() const {
        Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr),
                                                 &std::free);
        const auto hex = [](std::uint32_t value) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", value);
            return std::string(text);
        };
        return std::string(isFullScreen() ? "full-screen" : "not full-screen") + ", the keyboard with " +
               (focus ? hex(focus->focus) : "?") + " (this window " + hex(window_) + "), the active window " +
               hex(activeWindow());
    }

private:
    xcb_window_t activeWindow() const {
        Reply<xcb_get_property_reply_t> active(
            xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        if (!active || xcb_get_property_value_length(active.get()) != 4) return XCB_WINDOW_NONE;
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(active.get()));
    }
    xcb_atom_t atom(const char* name) const { return properties_.atom(name); }
    std::vector<std::uint32_t> atoms(xcb_window_t window, const char* property) const {
        return properties_.atoms(window, property);
    }

    xcb_connection_t* c_;
    platform::X11WindowProperties properties_{c_};
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    int width_ = 0, height_ = 0;
};

class AboveFullScreen : public ::testing::TestWithParam<test::Desktop> {};

TEST_P(AboveFullScreen, TheBarItsPopoverAndTheRecordingBarShowAboveAFocusedFullScreenWindowAndTakeClicks) {
    const auto pulse = test::pulseServer();
    if (!test::xDisplay() || !pulse) GTEST_SKIP() << "needs the test environment (scripts/test)";
    constexpr int kWidth = 1280;
    test::PrivateDisplay display(test::displayOptions(GetParam(), kWidth, 800));
    ASSERT_FALSE(display.name().empty()) << display.error();
    test::ScreenAsSeen screen(display.name(), false);
    ASSERT_TRUE(screen.connected());
    screen.paintDesktop(kDesktopColour);

    // A full-screen window holds the keyboard when the application starts: the bar does not take
    // it.
    FullScreenWindow full(display.name());
    full.activate();
    ASSERT_TRUE(test::waitUntil([&] { return full.isFullScreen() && full.holdsKeyboard(); }))
        << full.describe();
    test::TempDir home;
    test::RunningApp app(display.name(), home.path(), {}, test::recordingHome(home.path(), *pulse));
    ASSERT_TRUE(app.started());
    const QString bar = app.waitForWindow("Record");
    ASSERT_FALSE(bar.isEmpty()) << app.output().toStdString();
    const auto placed = [&](const QRect& g) { return test::bar::placed(g, kWidth); };
    const std::optional<QRect> toolbar = app.waitForGeometry(bar, placed);
    ASSERT_TRUE(toolbar && placed(*toolbar)) << describe(toolbar);
    const QPoint record = test::bar::recordButton(*toolbar);
    const QPoint settings = test::bar::settingsButton(*toolbar);
    EXPECT_TRUE(full.isFullScreen() && full.holdsKeyboard()) << full.describe();
    // Activated again (its window manager raises it above every window it manages).
    full.activate();
    ASSERT_TRUE(test::waitUntil([&] { return full.isFullScreen() && full.holdsKeyboard(); }))
        << full.describe();

    // The bar's face shows at its buttons, its window above the full-screen one.
    const auto shows = [&](const QString& window, const QPoint& at) {
        return screen.isAbove(window.toUInt(), full.id()) && screen.pixel(at.x(), at.y()) != kFullScreenColour &&
               screen.pixel(at.x(), at.y()) != kDesktopColour;
    };
    EXPECT_TRUE(test::waitUntil([&] { return shows(bar, record) && shows(bar, settings); }))
        << "the toolbar is hidden by the full-screen window";

    // The settings popover opens above it, and closes with Escape (it holds the keyboard while
    // it is open, by a grab that leaves the focus where it was).
    app.click(settings);
    const QString popover = app.waitForWindowWhere(
        "OrvaneVistrel", [&](const QRect& g) { return g.top() > test::bar::kFaceTop && g.width() >= 260; });
    ASSERT_FALSE(popover.isEmpty()) << "no settings popover after a click on Settings; " << full.describe()
                                    << (screen.isAbove(bar.toUInt(), full.id()) ? ", the bar above it" : ", the bar below it")
                                    << "\n" << app.output().toStdString();
    const std::optional<QRect> popoverWindow = app.geometry(popover);
    ASSERT_TRUE(popoverWindow);
    EXPECT_TRUE(test::waitUntil([&] { return shows(popover, popoverWindow->center()); }))
        << "the popover is hidden by the full-screen window";
    app.xdotool({"key", "Escape"});
    ASSERT_TRUE(app.waitForWindowGone(popover));
    EXPECT_TRUE(full.isFullScreen() && full.holdsKeyboard()) << full.describe();

    // Record starts a recording; the recording bar shows above the full-screen window.
    app.click(record);
    const auto narrow = [&](const QRect& g) { return g.width() < toolbar->width() && placed(g); };
    const std::optional<QRect> recordingBar = app.waitForGeometry(bar, narrow);
    ASSERT_TRUE(recordingBar && narrow(*recordingBar))
        << "no recording after a click on Record\n" << app.output().toStdString();
    const QPoint stop = test::bar::stopButton(*recordingBar);
    EXPECT_TRUE(test::waitUntil([&] { return shows(bar, stop); })) << "the recording bar is hidden";
    EXPECT_TRUE(full.isFullScreen() && full.holdsKeyboard()) << full.describe();

    // The full-screen window activated again (its window manager raises it) leaves the bar
    // above it, and Stop stops the recording.
    full.activate();
    EXPECT_TRUE(test::waitUntil([&] { return shows(bar, stop); })) << "the recording bar is hidden";
    EXPECT_TRUE(full.isFullScreen() && full.holdsKeyboard()) << full.describe();
    app.click(stop);
    const std::optional<QRect> back = app.waitForGeometry(bar, [&](const QRect& g) { return g == *toolbar; });
    EXPECT_EQ(back, toolbar) << "the recording did not stop: " << describe(back) << "\n"
                             << app.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AboveFullScreen,
                         ::testing::Values(test::linuxDesktop("Openbox"), test::linuxDesktop("Fluxbox")),
                         test::desktopName);

}  // namespace
}  // namespace vistrel
