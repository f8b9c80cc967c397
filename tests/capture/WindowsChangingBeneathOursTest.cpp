// Windows of other programs resized, dragged, opened as menus over a window of ours and closed
// beneath it, on every Linux desktop that runs here (tests/support/Desktop.h), recorded by the
// screen stream that keeps ours out while ffmpeg's x11grab records the same area at the same
// moments. Ours is made as the recorder bar is: no window manager's, kept above the windows the
// manager manages (other clients' menus may lie above it), a dark green face with rounded corners
// and a pulsing dot in a transparent margin where a compositing manager runs (a soft shadow in
// it, and only the face takes clicks), cut to its face where none does. The windows beneath are
// real xterms, placed and resized through their window manager at a pointer's pace, and an
// xterm's own menu, opened by a click just below ours' face.
//
// No picture shows anything of ours; once the windows stand still, the pictures show beneath ours
// what the screen shows there once ours is gone; and pictures keep coming while the windows
// change: the recording never stands still longer than x11grab's does at the same moments by more
// than 0.3 s.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "PrivateDisplay.h"
#include "TestEnvironment.h"
#include "TestScreen.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/TopLevelScene.h"
#include "core/support/CaptureExclusion.h"

namespace vistrel {
namespace {

using namespace std::chrono_literals;
using platform::PixelRect;

constexpr int kScreenWidth = 800, kScreenHeight = 600;
constexpr PixelRect kRecorded{0, 0, kScreenWidth, 400};
// Ours: its window, and its face within it (the margins hold a soft shadow where a manager runs).
constexpr PixelRect kOursWindow{300, 40, 240, 90};
constexpr int kMargin = 20;
constexpr PixelRect kOursFace{kOursWindow.x + kMargin, kOursWindow.y + 12, kOursWindow.width - 2 * kMargin, 50};
constexpr std::uint32_t kBackdrop = 0x2850a0, kGreyTerminal = 0x9a9a9a, kYellowTerminal = 0xe6dc28;

// Whether a pixel shows ours: its green face at 78 % over anything, or its dot (no other window
// of the test and no window manager's decoration is so green).
bool looksOurs(std::uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16 & 0xff), g = static_cast<int>(rgb >> 8 & 0xff),
              b = static_cast<int>(rgb & 0xff);
    return r <= 80 && b <= 80 && g >= 160;
}

// Whether the screen shows ours' face, waiting for it up to 20 s.
bool screenShowsOurs() {
    return test::waitUntil(
        [] { return looksOurs(test::readScreen(kOursFace.x + kOursFace.width / 2, kOursFace.y + 10, 1, 1).front()); },
        20s);
}

// Ours with the room around it where a compositing manager may draw a shadow, within kRecorded.
PixelRect oursRoom() {
    return platform::intersection(
        {kOursWindow.x - 32, kOursWindow.y - 32, kOursWindow.width + 64, kOursWindow.height + 64}, kRecorded);
}

// How many pixels of `room` (root pixels) a picture of kRecorded shows of ours.
int oursPixelsIn(const test::Picture& picture, const PixelRect& room) {
    int count = 0;
    for (int y = room.y; y < room.y + room.height; ++y)
        for (int x = room.x; x < room.x + room.width; ++x)
            count += looksOurs(picture.at(x - kRecorded.x, y - kRecorded.y));
    return count;
}

// Ours, as the recorder bar makes itself, until destroyed: a thread of its own pulses the dot.
class OursLikeTheBar {
public:
    explicit OursLikeTheBar(bool translucent) : c_(xcb_connect(nullptr, nullptr)), translucent_(translucent) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        xcb_visualid_t visual = screen->root_visual;
        std::uint8_t depth = screen->root_depth;
        if (translucent_) {
            for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
                if (depths.data->depth == 32)
                    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                         xcb_visualtype_next(&visuals))
                        if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) visual = visuals.data->visual_id;
            depth = 32;
        }
        const xcb_colormap_t colormap = xcb_generate_id(c_);
        xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0, 0, 1, colormap};
        xcb_create_window(c_, depth, window_, screen->root, kOursWindow.x, kOursWindow.y, kOursWindow.width,
                          kOursWindow.height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        const auto atom = [&](const char* name) {
            auto reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                               nullptr);
            const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
            std::free(reply);
            return result;
        };
        const std::uint32_t none = 0;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_COMPTON_SHADOW"), XCB_ATOM_CARDINAL, 32, 1, &none);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom(capture_exclusion::kPropertyName),
                            XCB_ATOM_CARDINAL, 32, 1, &none);
        // Its face, rounded corners and all: without a manager the window is cut to it; with one
        // the whole window shows and only the face takes clicks (its input shape).
        std::vector<xcb_rectangle_t> face;
        const int radius = 10;
        for (int row = 0; row < kOursFace.height; ++row) {
            const int fromEdge = std::min(row, kOursFace.height - 1 - row);
            int inset = 0;
            if (fromEdge < radius) {
                const int dy = radius - fromEdge;
                while (inset < radius && (radius - inset) * (radius - inset) + dy * dy > radius * radius) ++inset;
            }
            face.push_back({static_cast<std::int16_t>(kMargin + inset), static_cast<std::int16_t>(12 + row),
                            static_cast<std::uint16_t>(kOursFace.width - 2 * inset), 1});
        }
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, translucent_ ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, static_cast<std::uint32_t>(face.size()),
                             face.data());
        gc_ = xcb_generate_id(c_);
        xcb_create_gc(c_, gc_, window_, 0, nullptr);
        map();
        pulsing_ = std::thread([this] {
            for (int step = 0; !stop_; ++step) {
                paintDot(step);
                keepAboveManagedWindows();
                std::this_thread::sleep_for(15ms);
            }
        });
    }
    ~OursLikeTheBar() {
        stop_ = true;
        pulsing_.join();
        xcb_disconnect(c_);
    }
    OursLikeTheBar(const OursLikeTheBar&) = delete;
    OursLikeTheBar& operator=(const OursLikeTheBar&) = delete;

    void map() {
        std::lock_guard lock(mutex_);
        xcb_map_window(c_, window_);
        paint();
    }
    void unmap() {
        std::lock_guard lock(mutex_);
        xcb_unmap_window(c_, window_);
        xcb_flush(c_);
    }

private:
    // Premultiplied ARGB of the face (at 78 %), the soft shadow around it and the transparent rest.
    std::uint32_t pixelAt(int x, int y) const {
        const int dx = std::max({kOursFace.x - kOursWindow.x - x, x - (kOursFace.x - kOursWindow.x + kOursFace.width - 1), 0});
        const int dy = std::max({kOursFace.y - kOursWindow.y - y, y - (kOursFace.y - kOursWindow.y + kOursFace.height - 1), 0});
        if (dx == 0 && dy == 0) return 0xc70cae0c;
        const int distance = std::max(dx, dy);
        const int alpha = distance >= 12 ? 0 : 40 * (12 - distance) / 12;
        return static_cast<std::uint32_t>(alpha) << 24;
    }
    void paint() {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kOursWindow.width) * kOursWindow.height);
        for (int y = 0; y < kOursWindow.height; ++y)
            for (int x = 0; x < kOursWindow.width; ++x) {
                const std::uint32_t argb = pixelAt(x, y);
                pixels[static_cast<std::size_t>(y) * kOursWindow.width + x] = translucent_ ? argb : 0x10e010;
            }
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(kOursWindow.width),
                      static_cast<std::uint16_t>(kOursWindow.height), 0, 0, 0, translucent_ ? 32 : 24,
                      static_cast<std::uint32_t>(pixels.size() * 4), reinterpret_cast<const std::uint8_t*>(pixels.data()));
        xcb_flush(c_);
    }
    // As the bar keeps itself: put back above a window the window manager manages that came
    // above it (a window raised); other clients' unmanaged windows (a menu) stay above it.
    void keepAboveManagedWindows() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        auto tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root), nullptr);
        if (!tree) return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        int above = count;
        for (int i = 0; i < count; ++i)
            if (children[i] == window_) above = i + 1;
        bool beneathManaged = false;
        for (int i = above; i < count && !beneathManaged; ++i) {
            auto attributes =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
            beneathManaged = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                             !attributes->override_redirect;
            std::free(attributes);
        }
        std::free(tree);
        if (!beneathManaged) return;
        std::lock_guard lock(mutex_);
        const std::uint32_t onTop = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &onTop);
        xcb_flush(c_);
    }
    void paintDot(int step) {
        std::lock_guard lock(mutex_);
        const std::uint32_t shade = static_cast<std::uint32_t>(step * 9 % 60);
        const std::uint32_t colour = translucent_ ? 0xff000000u | (0x20 + shade) << 16 | 0xff00 | (0x20 + shade)
                                                  : (0x20 + shade) << 16 | 0xff00 | (0x20 + shade);
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t dot{static_cast<std::int16_t>(kMargin + 16), 12 + 19, 12, 12};
        xcb_poly_fill_rectangle(c_, window_, gc_, 1, &dot);
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    bool translucent_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread pulsing_;
};

// A program started for the test, stopped with it.
class Program {
public:
    explicit Program(std::vector<std::string> command, int output = -1) {
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (output >= 0)
            posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { stop(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// ffmpeg's x11grab of `area` at 30 pictures a second, as long as the value lives: the moments at
// which what it read changed outside `ours` (monotonic nanoseconds, when the picture arrived).
class X11Grab {
public:
    X11Grab(const std::string& display, const PixelRect& area, const PixelRect& ours) : area_(area), ours_(ours) {
        int fds[2];
        if (pipe(fds) != 0) return;
        char size[32], input[64];
        std::snprintf(size, sizeof size, "%dx%d", area.width, area.height);
        std::snprintf(input, sizeof input, "%s+%d,%d", display.c_str(), area.x, area.y);
        program_ = std::make_unique<Program>(std::vector<std::string>{"ffmpeg", "-loglevel", "error", "-f", "x11grab",
                                                                      "-draw_mouse", "0", "-framerate", "30",
                                                                      "-video_size", size, "-i", input, "-f",
                                                                      "rawvideo", "-pix_fmt", "bgr0", "pipe:1"},
                                             fds[1]);
        close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            const std::size_t bytes = static_cast<std::size_t>(area_.width) * area_.height * 4;
            std::vector<std::uint8_t> frame(bytes), last;
            for (;;) {
                std::size_t got = 0;
                while (got < bytes) {
                    const ssize_t n = read(fd, frame.data() + got, bytes - got);
                    if (n <= 0) {
                        close(fd);
                        return;
                    }
                    got += static_cast<std::size_t>(n);
                }
                const std::int64_t now = platform::monotonicNanos();
                if (!last.empty() && !sameOutsideOurs(frame, last)) {
                    std::lock_guard lock(mutex_);
                    changes_.push_back(now);
                }
                {
                    std::lock_guard lock(mutex_);
                    ++pictures_;
                }
                last.swap(frame);
                frame.resize(bytes);
            }
        });
    }
    ~X11Grab() {
        if (program_) program_->stop();
        if (reader_.joinable()) reader_.join();
    }
    X11Grab(const X11Grab&) = delete;
    X11Grab& operator=(const X11Grab&) = delete;

    std::size_t pictures() const {
        std::lock_guard lock(mutex_);
        return pictures_;
    }
    std::vector<std::int64_t> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }

private:
    bool sameOutsideOurs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) const {
        for (int y = 0; y < area_.height; ++y)
            for (int x = 0; x < area_.width; ++x) {
                if (platform::intersects(ours_, {area_.x + x, area_.y + y, 1, 1})) continue;
                const std::size_t i = (static_cast<std::size_t>(y) * area_.width + x) * 4;
                if (std::memcmp(&a[i], &b[i], 3) != 0) return false;
            }
        return true;
    }

    PixelRect area_, ours_;
    std::unique_ptr<Program> program_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::int64_t> changes_;
    std::size_t pictures_ = 0;
};

// The longest stretch within [from, to] without a moment of `moments` (nanoseconds).
std::int64_t longestStill(std::vector<std::int64_t> moments, std::int64_t from, std::int64_t to) {
    std::erase_if(moments, [&](std::int64_t t) { return t <= from || t >= to; });
    std::sort(moments.begin(), moments.end());
    std::int64_t longest = 0, previous = from;
    for (const std::int64_t t : moments) {
        longest = std::max(longest, t - previous);
        previous = t;
    }
    return std::max(longest, to - previous);
}

// A top-level window's frame on the root, as the window manager placed it (the client's own
// rectangle when it has none); the client's rectangle too.
struct Placed {
    PixelRect frame, client;
};
std::optional<Placed> placedWindow(xcb_connection_t* c, xcb_window_t client) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr);
    auto translated = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, client, root, 0, 0), nullptr);
    std::optional<Placed> placed;
    if (geometry && translated) {
        placed = Placed{};
        placed->client = {translated->dst_x, translated->dst_y, geometry->width, geometry->height};
        placed->frame = placed->client;
        for (xcb_window_t window = client;;) {
            auto tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
            if (!tree) break;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root || parent == XCB_NONE) {
                auto top = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
                if (top) placed->frame = {top->x, top->y, top->width + 2 * top->border_width,
                                          top->height + 2 * top->border_width};
                std::free(top);
                break;
            }
            window = parent;
        }
    }
    std::free(geometry);
    std::free(translated);
    return placed;
}

// Waits until the screen over `area` stands still outside `ours` (two reads 100 ms apart alike
// there), 20 s at most.
void waitUntilStillBeside(const PixelRect& area, const PixelRect& ours) {
    const auto outside = [&](const std::vector<std::uint32_t>& pixels) {
        std::vector<std::uint32_t> kept;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                if (!platform::intersects(ours, {area.x + x, area.y + y, 1, 1}))
                    kept.push_back(pixels[static_cast<std::size_t>(y) * area.width + x]);
        return kept;
    };
    std::vector<std::uint32_t> last = outside(test::readScreen(area.x, area.y, area.width, area.height));
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        test::runFor(100ms);
        std::vector<std::uint32_t> now = outside(test::readScreen(area.x, area.y, area.width, area.height));
        if (now == last) return;
        last = std::move(now);
    }
}

// The viewable windows placed by their own clients (override-redirect children of the root:
// menus, tooltips, ours), bottom to top, each with its inside (its border left out).
std::vector<std::pair<xcb_window_t, PixelRect>> clientPlaced(xcb_connection_t* c) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::vector<std::pair<xcb_window_t, PixelRect>> found;
    auto tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return found;
    const std::vector<xcb_window_t> children(
        xcb_query_tree_children(tree), xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
    std::free(tree);
    for (const xcb_window_t child : children) {
        auto attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child), nullptr);
        const bool placedByClient =
            attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->override_redirect;
        std::free(attributes);
        if (!placedByClient) continue;
        if (auto geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, child), nullptr)) {
            found.emplace_back(
                child, PixelRect{geometry->x + geometry->border_width, geometry->y + geometry->border_width,
                                 geometry->width, geometry->height});
            std::free(geometry);
        }
    }
    return found;
}

// The viewable client window titled `title` (WM_NAME), a child of the root or within a window
// manager's frame (a few levels down); 0 while there is none.
xcb_window_t clientTitled(xcb_connection_t* c, xcb_window_t parent, const std::string& title, int depth = 0) {
    auto tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree) return 0;
    const std::vector<xcb_window_t> children(xcb_query_tree_children(tree),
                                             xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
    std::free(tree);
    for (const xcb_window_t child : children) {
        auto attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) continue;
        auto name = xcb_get_property_reply(
            c, xcb_get_property(c, 0, child, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        const bool titled = name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                                 static_cast<std::size_t>(xcb_get_property_value_length(name))) == title;
        std::free(name);
        if (titled) return child;
        if (depth < 3)
            if (const xcb_window_t inside = clientTitled(c, child, title, depth + 1)) return inside;
    }
    return 0;
}

class WindowsChangingBeneathOurs : public ::testing::TestWithParam<test::Desktop> {};

TEST_P(WindowsChangingBeneathOurs, ShowWhatLiesBeneathOursAndKeepComing) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    const test::Desktop& desktop = GetParam();
    test::PrivateDisplay display(test::displayOptions(desktop, kScreenWidth, kScreenHeight));
    ASSERT_FALSE(display.name().empty()) << display.error();
    const test::DisplaySwitch onIt(display.name());
    const test::TestDesktop background = test::TestDesktop::colour(kBackdrop);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owned(c, xcb_disconnect);
    // (Bounded: XTest input waits while another client holds the server.)
    const auto xdotool = [](const std::string& arguments) {
        return std::system(("timeout 30 xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    };

    // Two terminals across ours, the grey one over the wider yellow one, each placed, and made
    // floating where the window manager tiles.
    const auto terminal = [&](const char* title, const char* colour, const char* geometry) {
        return std::make_unique<Program>(std::vector<std::string>{
            "xterm", "-bg", colour, "-fg", "black", "-geometry", geometry, "-T", title, "-e", "sh", "-c",
            std::string("printf '") + title + " terminal\\n'; exec sleep 600"});
    };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto yellowTerminal = terminal("yellow", "#e6dc28", "70x9+200+20");
    xcb_window_t yellow = 0, grey = 0;
    ASSERT_TRUE(test::waitUntil([&] { return (yellow = clientTitled(c, root, "yellow")) != 0; }, 20s))
        << "no yellow terminal";
    auto greyTerminal = terminal("grey", "#9a9a9a", "40x8+330+60");
    ASSERT_TRUE(test::waitUntil([&] { return (grey = clientTitled(c, root, "grey")) != 0; }, 20s))
        << "no grey terminal";
    if (desktop.name.find("I3") != std::string::npos)
        for (const char* title : {"yellow", "grey"})
            std::system((std::string("i3-msg '[title=\"") + title + "\"] floating enable' >/dev/null 2>&1").c_str());
    const auto placeAt = [&](xcb_window_t window, int x, int y, int width, int height) {
        xdotool("windowsize " + std::to_string(window) + " " + std::to_string(width) + " " + std::to_string(height));
        xdotool("windowmove " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
        // Where the window manager puts it once it moved there (a frame's decorations may lie
        // beside the place asked for).
        return test::waitUntil(
            [&] {
                const auto placed = placedWindow(c, window);
                return placed && std::abs(placed->frame.x - x) <= 40 && std::abs(placed->frame.y - y) <= 40;
            },
            10s);
    };
    ASSERT_TRUE(placeAt(yellow, 200, 30, 440, 130)) << "the window manager did not place the yellow terminal";
    ASSERT_TRUE(placeAt(grey, 330, 70, 240, 110)) << "the window manager did not place the grey terminal";
    xdotool("windowraise " + std::to_string(grey));

    OursLikeTheBar ours(test::composites(desktop));
    ASSERT_TRUE(screenShowsOurs()) << "the screen never showed ours";
    const PixelRect room = oursRoom();
    test::RecordedArea recording(kRecorded);
    ASSERT_TRUE(recording.waitForPictures(1));
    X11Grab grab(display.name(), kRecorded, room);
    ASSERT_TRUE(test::waitUntil([&] { return grab.pictures() > 0; }, 20s)) << "x11grab read nothing";

    // A window elsewhere that changes on request, so that pictures are taken once all stands still.
    const auto changing = test::TestWindow::filled(kRecorded.x + 10, kRecorded.y + kRecorded.height - 40, 30, 30,
                                                   0xc8c828, test::TestWindow::Shown::overrideRedirect);
    int shade = 0;
    const auto newPictures = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const std::size_t before = recording.count();
            shade = (shade + 16) % 200;
            changing->fill(200, 200 - shade, 40);
            if (!recording.waitForPictures(before + 1)) return false;
        }
        return true;
    };
    // The body colours of the windows: where the screen without ours shows one of them, away from
    // shadows, edges and text, the pictures must show it too.
    const auto bodyColour = [](std::uint32_t rgb) { return rgb == kGreyTerminal || rgb == kYellowTerminal; };
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)) > 6) return false;
        return true;
    };

    // How many pixels of `area` (root pixels) `picture` shows unlike `want(x, y)` (none: that
    // pixel is not compared), and where the first of them lies.
    const auto unlikeIn = [&](const test::Picture& picture, const PixelRect& area,
                              const std::function<std::optional<std::uint32_t>(int, int)>& want) {
        int unlike = 0;
        std::string first;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x) {
                const std::optional<std::uint32_t> rgb = want(x, y);
                const std::uint32_t shown = picture.at(x - kRecorded.x, y - kRecorded.y);
                if (!rgb || near(*rgb, shown) || unlike++ > 0) continue;
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06x, not %06x", x, y, shown, *rgb);
                first = text;
            }
        return std::pair{unlike, first};
    };

    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const std::string greyId = std::to_string(grey);
    // Moves and resizes come at a pointer's pace (a mouse reports its motion every 4–8 ms), to
    // and fro for about two seconds: faster than a compositing manager draws them, so that the
    // pictures keep coming only where they are taken ahead of it.
    const std::string pointerPace = "0.004";
    const Case cases[] = {
        {"the grey terminal raised by a click and resized by its corner, larger and back",
         [&] {
             const auto placed = placedWindow(c, grey);
             ASSERT_TRUE(placed);
             xdotool("mousemove " + std::to_string(placed->client.x + 20) + " " +
                     std::to_string(placed->client.y + placed->client.height - 15) + " click 1");
             std::string steps;
             for (int i = 1; i <= 240; ++i) {
                 const int grown = std::min(i, 240 - i);
                 steps += " windowsize " + greyId + " " + std::to_string(placed->client.width + 3 * grown) +
                          " " + std::to_string(placed->client.height + grown) + " sleep " + pointerPace;
             }
             xdotool(steps.substr(1));
         }},
        {"the grey terminal dragged across ours",
         [&] {
             const auto placed = placedWindow(c, grey);
             ASSERT_TRUE(placed);
             std::string steps;
             for (int i = 1; i <= 200; ++i)
                 steps += " windowmove " + greyId + " " + std::to_string(placed->frame.x - 2 * i + 200) + " " +
                          std::to_string(placed->frame.y) + " sleep " + pointerPace;
             xdotool("windowmove " + greyId + " " + std::to_string(placed->frame.x + 200) + " " +
                     std::to_string(placed->frame.y));
             xdotool(steps.substr(1));
         }},
        {"the yellow terminal raised over the grey one, and the grey one again over it",
         [&] {
             const std::string yellowId = std::to_string(yellow);
             xdotool("windowraise " + yellowId + " windowactivate " + yellowId + " sleep 0.5 windowraise " + greyId +
                     " windowactivate " + greyId);
         }},
        {"the grey terminal's menu opened over ours",
         [&] {
             // Pressed within its text just below ours' face, where ours passes clicks through
             // (not on a window manager's decoration, where a control-click may start dragging a
             // tab): the menu opens over ours.
             const auto placed = placedWindow(c, grey);
             ASSERT_TRUE(placed);
             const int x = std::clamp(kOursFace.x + 20, placed->client.x + 5, placed->client.x + placed->client.width - 5);
             const int y = std::clamp(kOursFace.y + kOursFace.height + 8, placed->client.y + 10,
                                      placed->client.y + placed->client.height - 10);
             const auto before = clientPlaced(c);
             xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " keydown ctrl mousedown 1");
             // The menu: a window its client placed that came now, over ours.
             xcb_window_t menu = 0;
             PixelRect menuRect, over;
             const bool opened = test::waitUntil(
                 [&] {
                     for (const auto& [window, rect] : clientPlaced(c))
                         if (std::none_of(before.begin(), before.end(),
                                          [&](const auto& old) { return old.first == window; }))
                             if (over = platform::intersection(rect, kOursWindow);
                                 over.width > 0 && over.height > 0) {
                                 menu = window, menuRect = rect;
                                 return true;
                             }
                     return false;
                 },
                 10s);
             // While it is open, the pictures show it where it lies over ours (it is above ours), as
             // its client painted it: nothing of ours, no hole in it. Compared with the menu's own
             // contents rather than the screen, which a manager may still be animating.
             if (opened) {
                 int menuBorder = 0;
                 if (auto geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, menu), nullptr)) {
                     menuBorder = geometry->border_width;
                     std::free(geometry);
                 }
                 const auto menuContents = [&] {
                     return test::readWindow(menu, over.x - menuRect.x, over.y - menuRect.y, over.width,
                                             over.height);
                 };
                 // Painted: two reads 100 ms apart alike.
                 std::optional<std::vector<std::uint32_t>> painted = menuContents();
                 test::waitUntil(
                     [&] {
                         test::runFor(100ms);
                         std::optional<std::vector<std::uint32_t>> now = menuContents();
                         const bool same = now && now == painted;
                         painted = std::move(now);
                         return same;
                     },
                     10s);
                 EXPECT_TRUE(painted) << "the menu's contents could not be read";
                 // A manager that fades windows in shows it whole beside ours once it has
                 // stood still there (the pictures follow its fade beneath ours).
                 waitUntilStillBeside(kRecorded, room);
                 if (painted && newPictures(3)) {
                     // A manager may draw a bordered override-redirect window's contents where its
                     // border begins (Mutter: two pixels up and to the left of where the server has
                     // them), leaving its last pixels undrawn: the menu counts as shown where either
                     // places it.
                     const test::Picture shown = recording.last();
                     const auto unlikeShifted = [&](int shift) {
                         const PixelRect drawn{over.x, over.y, over.width - shift, over.height - shift};
                         return unlikeIn(shown, drawn, [&](int x, int y) -> std::optional<std::uint32_t> {
                             return (*painted)[static_cast<std::size_t>(y + shift - over.y) * over.width +
                                               (x + shift - over.x)];
                         });
                     };
                     auto [unlike, first] = unlikeShifted(0);
                     if (unlike > 0 && menuBorder > 0 && unlikeShifted(menuBorder).first == 0) unlike = 0;
                     EXPECT_EQ(unlike, 0)
                         << "pixels of the open menu over ours unlike what it painted; the first " << first;
                 }
             }
             xdotool("mouseup 1 keyup ctrl");
             ASSERT_TRUE(opened) << "the terminal's menu did not open over ours";
         }},
        {"the yellow terminal closed", [&] { yellowTerminal.reset(); }},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(std::string(desktop.name) + ": " + step.name);
        const std::size_t first = recording.count();
        const std::int64_t from = platform::monotonicNanos();
        step.act();
        const std::int64_t to = platform::monotonicNanos();
        // All stands still: the screen beside ours, and a few pictures after it.
        waitUntilStillBeside(kRecorded, room);
        ASSERT_TRUE(newPictures(3));
        const test::Picture settled = recording.last();
        const std::vector<test::Picture> pictures = recording.all();

        int showingOurs = 0;
        std::string firstOurs;
        for (std::size_t i = first; i < pictures.size(); ++i) {
            const int count = oursPixelsIn(pictures[i], room);
            if (count > 0 && showingOurs++ == 0)
                firstOurs = "picture " + std::to_string(i - first) + ", " + std::to_string(count) + " pixels";
        }
        EXPECT_EQ(showingOurs, 0) << "pictures showing ours, of " << pictures.size() - first << "; the first "
                                  << firstOurs;

        std::vector<std::int64_t> times;
        for (std::size_t i = first; i < pictures.size(); ++i) times.push_back(pictures[i].time);
        const std::int64_t ourStill = longestStill(times, from, to), theirStill = longestStill(grab.changes(), from, to);
        EXPECT_LE(ourStill, theirStill + 300'000'000)
            << "the recording stood still for " << ourStill / 1'000'000 << " ms, x11grab's picture for "
            << theirStill / 1'000'000 << " ms";

        // Beneath ours, what the screen shows once ours is gone.
        ours.unmap();
        const std::vector<std::uint32_t> without = test::readStillScreen(
            room.x, room.y, room.width, room.height, [&](const std::vector<std::uint32_t>& pixels) {
                return std::none_of(pixels.begin(), pixels.end(), looksOurs);
            });
        const auto [unlike, firstUnlike] =
            unlikeIn(settled, kOursWindow, [&](int x, int y) -> std::optional<std::uint32_t> {
                const std::uint32_t screen =
                    without[static_cast<std::size_t>(y - room.y) * room.width + (x - room.x)];
                return bodyColour(screen) ? std::optional(screen) : std::nullopt;
            });
        EXPECT_EQ(unlike, 0) << "pixels of the settled picture unlike the screen without ours; the first "
                             << firstUnlike;
        ours.map();
        ASSERT_TRUE(screenShowsOurs());
        ASSERT_TRUE(newPictures(2));
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowsChangingBeneathOurs, ::testing::ValuesIn(test::linuxDesktops()),
                         test::desktopName);

// Windows moved to and fro beneath a kept-out window without pause by three clients at once
// (each a drag, the windows' pictures staying what they were): every picture composed then meets
// a change beneath ours, and none is held back for it. Without a compositing manager, and under
// ones that draw shadows and fade.
class ThreeWindowsMovedBeneathOurs : public ::testing::TestWithParam<test::Desktop> {
protected:
    // Records the area while `move` moves windows beneath ours until the moment it is given, with
    // x11grab recording the same moments: the recording never stands still longer than x11grab's
    // picture by more than 0.3 s, and no picture shows ours. `beforeOurs` shows the windows to be
    // moved before ours is shown.
    void expectPicturesKeepComing(std::int64_t duration, const std::function<void()>& beforeOurs,
                                  const std::function<void(std::int64_t until)>& move) {
        if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
        test::PrivateDisplay display(test::displayOptions(GetParam(), kScreenWidth, kScreenHeight));
        ASSERT_FALSE(display.name().empty()) << display.error();
        const test::DisplaySwitch onIt(display.name());
        const test::TestDesktop background = test::TestDesktop::colour(kBackdrop);
        beforeOurs();
        if (HasFatalFailure()) return;
        OursLikeTheBar ours(test::composites(GetParam()));
        ASSERT_TRUE(screenShowsOurs()) << "the screen never showed ours";
        const PixelRect room = oursRoom();
        test::RecordedArea recording(kRecorded);
        ASSERT_TRUE(recording.waitForPictures(1));
        X11Grab grab(display.name(), kRecorded, room);
        ASSERT_TRUE(test::waitUntil([&] { return grab.pictures() > 0; }, 20s)) << "x11grab read nothing";

        const std::size_t first = recording.count();
        const std::int64_t from = platform::monotonicNanos();
        move(from + duration);
        const std::int64_t to = platform::monotonicNanos();
        ASSERT_TRUE(recording.waitForTicks());

        const std::vector<test::Picture> pictures = recording.all();
        std::vector<std::int64_t> times;
        for (std::size_t i = first; i < pictures.size(); ++i) times.push_back(pictures[i].time);
        const std::vector<std::int64_t> changes = grab.changes();
        const std::int64_t ourStill = longestStill(times, from, to),
                           theirStill = longestStill(changes, from, to);
        EXPECT_LE(ourStill, theirStill + 300'000'000)
            << "the recording stood still for " << ourStill / 1'000'000 << " ms, x11grab's picture for "
            << theirStill / 1'000'000 << " ms, with " << pictures.size() - first << " pictures in "
            << (to - from) / 1'000'000 << " ms (x11grab: " << changes.size() << " changes)";
        const auto showingOurs =
            std::count_if(pictures.begin() + static_cast<std::ptrdiff_t>(first), pictures.end(),
                          [&](const test::Picture& picture) { return oursPixelsIn(picture, room) > 0; });
        EXPECT_EQ(showingOurs, 0) << "pictures showing ours, of " << pictures.size() - first;
    }
};

TEST_P(ThreeWindowsMovedBeneathOurs, LeaveThePicturesComingAsTheScreenChanges) {
    // Each client shows a window of its own as the moves begin, placed by itself or in a frame of
    // the window manager's (which reparents it: every window's marks are to be read again), and
    // moves it.
    using Shown = test::TestWindow::Shown;
    for (const auto& [shown, how] : {std::pair{Shown::overrideRedirect, "placed by their clients"},
                                     std::pair{Shown::managed, "framed"}}) {
        SCOPED_TRACE(std::string("windows ") + how);
        expectPicturesKeepComing(
            3'000'000'000, [] {},
            [shown = shown](std::int64_t until) {
                std::vector<std::thread> movers;
                for (int i = 0; i < 3; ++i)
                    movers.emplace_back([&, i] {
                        const std::uint32_t colours[] = {0xc83c28, 0x28a0c8, 0xb4b428};
                        const auto window =
                            test::TestWindow::filled(kOursWindow.x - 60 + 40 * i, kOursWindow.y - 20 + 25 * i,
                                                     160, 90, colours[i], shown);
                        for (int step = 0; platform::monotonicNanos() < until; ++step)
                            window->move(kOursWindow.x - 60 + 40 * i +
                                             (step % 60 < 30 ? step % 30 : 30 - step % 30) * 6,
                                         kOursWindow.y - 20 + 25 * i);
                    });
                for (std::thread& mover : movers) mover.join();
            });
    }
}

TEST_P(ThreeWindowsMovedBeneathOurs, LeaveThePicturesComingWhileThreeClientsMoveOneTerminal) {
    // One terminal in the window manager's frame, moved by three clients at once, each starting
    // xdotool again and again (as a script's loop does), each to places of its own.
    std::unique_ptr<Program> terminal;
    xcb_window_t moved = 0;
    const auto showTerminal = [&] {
        terminal = std::make_unique<Program>(std::vector<std::string>{
            "xterm", "-bg", "#9a9a9a", "-fg", "black", "-geometry", "30x6+200+20", "-T", "moved", "-e", "sh",
            "-c", "printf 'moved terminal\\n'; exec sleep 600"});
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const bool shown =
            test::waitUntil([&] { return (moved = clientTitled(c, root, "moved")) != 0; }, 20s);
        xcb_disconnect(c);
        ASSERT_TRUE(shown) << "no terminal";
    };
    expectPicturesKeepComing(5'000'000'000, showTerminal, [&](std::int64_t until) {
        std::vector<std::thread> movers;
        for (int i = 0; i < 3; ++i)
            movers.emplace_back([&, i] {
                for (int step = 0; platform::monotonicNanos() < until; ++step) {
                    const int x =
                        kOursWindow.x - 150 + (step % 20 < 10 ? step % 10 : 10 - step % 10) * 25 + 10 * i;
                    const std::string command =
                        "timeout 10 xdotool windowmove " + std::to_string(moved) + " " + std::to_string(x) +
                        " " + std::to_string(kOursWindow.y - 10 + 15 * i) + " >/dev/null 2>&1";
                    std::system(command.c_str());
                }
            });
        for (std::thread& mover : movers) mover.join();
    });
}

// Openbox alone, with xcompmgr and with picom.
std::vector<test::Desktop> openboxDesktops() {
    std::vector<test::Desktop> desktops;
    for (const test::Desktop& desktop : test::linuxDesktops())
        if (desktop.name.rfind("Openbox", 0) == 0) desktops.push_back(desktop);
    return desktops;
}

INSTANTIATE_TEST_SUITE_P(Desktops, ThreeWindowsMovedBeneathOurs, ::testing::ValuesIn(openboxDesktops()),
                         test::desktopName);

// A window mapped beneath ours and unmapped while a compositing manager fades windows in and
// out: the manager draws it at a growing, then shrinking opacity over a few hundred milliseconds,
// and the pictures show it beneath ours as the screen shows it just beside ours, in every picture
// (at most one picture behind, within a few levels).
class WindowFadingBeneathOurs : public ::testing::TestWithParam<test::Desktop> {};

TEST_P(WindowFadingBeneathOurs, FadesAsBesideOurs) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::PrivateDisplay display(test::displayOptions(GetParam(), kScreenWidth, kScreenHeight));
    ASSERT_FALSE(display.name().empty()) << display.error();
    const test::DisplaySwitch onIt(display.name());
    const test::TestDesktop background = test::TestDesktop::colour(kBackdrop);
    OursLikeTheBar ours(true);
    ASSERT_TRUE(screenShowsOurs()) << "the screen never showed ours";
    test::RecordedArea recording(kRecorded);
    ASSERT_TRUE(recording.waitForPictures(1));

    // The red window's body beneath ours' face, and just beside ours.
    constexpr std::uint32_t kRed = 0xcf0d23;
    const int y = kOursFace.y + kOursFace.height / 2;
    const std::pair<int, int> beneath{kOursFace.x + 30, y}, beside{kOursWindow.x - 6, y};
    const auto near = [](std::uint32_t a, std::uint32_t b, int levels) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)) > levels)
                return false;
        return true;
    };
    const auto besideShows = [&](std::uint32_t rgb) {
        return test::waitUntil(
            [&] { return test::readScreen(beside.first, beside.second, 1, 1).front() == rgb; }, 20s);
    };

    // The desktop as the manager draws it (its own grey where the root names no wallpaper).
    const std::uint32_t desktop = test::readStillScreen(beside.first, beside.second, 1, 1).front();
    // Once the manager has caught up with the start and the pictures show the screen beside ours:
    // a window elsewhere changed until a picture shows the shadow the manager draws beneath it,
    // which no picture composed from the windows shows.
    const PixelRect elsewhere{kRecorded.x + 20, kRecorded.y + kRecorded.height - 60, 30, 30};
    const auto changing =
        test::TestWindow::filled(elsewhere.x, elsewhere.y, elsewhere.width, elsewhere.height, 0xc8c828,
                                 test::TestWindow::Shown::overrideRedirect);
    int shade = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            shade = (shade + 16) % 200;
            changing->fill(200, 200 - shade, 40);
            test::runFor(50ms);
            const std::uint32_t shadow =
                recording.last().at(elsewhere.x + elsewhere.width / 2 - kRecorded.x,
                                    elsewhere.y + elsewhere.height + 2 - kRecorded.y);
            return !near(shadow, desktop, 3);
        },
        20s))
        << "no picture showed the screen beside ours";
    const std::size_t first = recording.count();
    auto red = test::TestWindow::filled(kOursWindow.x - 60, kOursWindow.y - 10, kOursWindow.width + 120, 120,
                                        kRed, test::TestWindow::Shown::managedBelow);
    ASSERT_TRUE(besideShows(kRed)) << "the screen beside ours never showed the window";
    ASSERT_TRUE(recording.waitForTicks());
    red->unmap();
    ASSERT_TRUE(besideShows(desktop)) << "the screen beside ours never showed the window gone";
    ASSERT_TRUE(recording.waitForTicks());

    // Every picture shows beneath ours what it, or the one before, shows beside ours.
    const std::vector<test::Picture> pictures = recording.all();
    int fading = 0, unlike = 0;
    std::string firstUnlike;
    for (std::size_t i = first; i < pictures.size(); ++i) {
        const std::uint32_t shown = pictures[i].at(beneath.first, beneath.second);
        const std::uint32_t now = pictures[i].at(beside.first, beside.second);
        const std::uint32_t before = pictures[i - 1].at(beside.first, beside.second);
        if (!near(now, kRed, 20) && !near(now, desktop, 20)) ++fading;
        bool within = true;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>(now >> shift & 0xff), b = static_cast<int>(before >> shift & 0xff),
                      s = static_cast<int>(shown >> shift & 0xff);
            within = within && s >= std::min(a, b) - 6 && s <= std::max(a, b) + 6;
        }
        if (within || unlike++ > 0) continue;
        char text[128];
        std::snprintf(text, sizeof text,
                      "picture %zu of %zu: %06x beneath ours, %06x beside it (%06x before)", i - first,
                      pictures.size() - first, shown, now, before);
        firstUnlike = text;
    }
    EXPECT_GT(fading, 0) << "no picture showed the window fading beside ours, of " << pictures.size() - first;
    EXPECT_EQ(unlike, 0) << "pictures unlike the screen beside ours; the first " << firstUnlike;
}

// The desktops whose compositing manager fades windows in and out every time (xcompmgr -f at
// times shows a window whole at once).
std::vector<test::Desktop> fadingDesktops() { return {test::linuxDesktop("OpenboxPicom")}; }

INSTANTIATE_TEST_SUITE_P(Desktops, WindowFadingBeneathOurs, ::testing::ValuesIn(fadingDesktops()),
                         test::desktopName);

}  // namespace
}  // namespace vistrel
