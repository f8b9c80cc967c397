#include "TestScreen.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "TestEnvironment.h"
#include "core/support/CaptureExclusion.h"

extern char** environ;

namespace vistrel::test {

bool useXServer() {
    const auto display = xDisplay();
    if (!display) return false;
    setenv("DISPLAY", display->c_str(), 1);
    static xcb_connection_t* const keepAlive = xcb_connect(nullptr, nullptr);
    return !xcb_connection_has_error(keepAlive);
}

TestWindow::TestWindow(int x, int y, int width, int height, int r, int g, int b, bool excluded,
                       std::uint32_t parent) {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {static_cast<std::uint32_t>((r << 16) | (g << 8) | b), 0};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, parent ? parent : screen->root,
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (excluded) markExcluded();
    xcb_map_window(connection_, window_);
    std::free(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // round trip
}

std::unique_ptr<TestWindow> TestWindow::unpainted(int x, int y, int width, int height, std::uint32_t below,
                                                  Shown shown) {
    std::unique_ptr<TestWindow> made(new TestWindow);
    made->create(x, y, width, height, std::nullopt, shown);
    if (below) {
        const std::uint32_t stacking[] = {below, XCB_STACK_MODE_BELOW};
        xcb_configure_window(made->connection_, made->window_,
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stacking);
    }
    made->mapShown(shown);
    return made;
}

std::unique_ptr<TestWindow> TestWindow::filled(int x, int y, int width, int height, std::uint32_t rgb,
                                               Shown shown, bool excluded) {
    std::unique_ptr<TestWindow> made(new TestWindow);
    made->create(x, y, width, height, rgb, shown);
    if (excluded) made->keepOut();
    made->mapShown(shown);
    return made;
}

void TestWindow::keepOut() {
    markExcluded();
    // It takes no keyboard (as the recorder's overlays): the window manager gives it to the
    // windows that come after it, and stacks those as they ask.
    const std::uint32_t hints[9] = {1, 0};  // InputHint: no input
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        9, hints);
}

std::unique_ptr<TestWindow> TestWindow::filledThenRestacked(int x, int y, int width, int height,
                                                            std::uint32_t rgb, const TestWindow& below) {
    std::unique_ptr<TestWindow> made(new TestWindow);
    made->create(x, y, width, height, rgb, Shown::overrideRedirect);
    const std::uint32_t stacking[] = {below.topLevel(), XCB_STACK_MODE_BELOW};
    xcb_map_window(made->connection_, made->window_);
    xcb_configure_window(made->connection_, made->window_,
                         XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stacking);
    std::free(xcb_get_input_focus_reply(made->connection_, xcb_get_input_focus(made->connection_), nullptr));
    return made;
}

std::unique_ptr<TestWindow> TestWindow::withAlpha(int x, int y, int width, int height, std::uint32_t argb,
                                                  Shown shown, bool excluded) {
    std::unique_ptr<TestWindow> made(new TestWindow);
    xcb_connection_t* c = made->connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) throw std::runtime_error("no X display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_visualid_t visual = 0;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem && !visual;
         xcb_depth_next(&depths))
        if (depths.data->depth == 32)
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem && !visual;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) visual = visuals.data->visual_id;
    if (!visual) throw std::runtime_error("the X server has no visual of 32 bits");
    const xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
    made->window_ = xcb_generate_id(c);
    // In the order of the mask's bits: the background, the border, placed by its client, the colormap.
    const std::uint32_t values[] = {argb, 0, shown == Shown::overrideRedirect ? 1u : 0u, colormap};
    xcb_create_window(c, 32, made->window_, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
                      values);
    made->askWindowManager(x, y, width, height, shown);
    if (excluded) made->keepOut();
    made->mapShown(shown);
    return made;
}

void TestWindow::create(int x, int y, int width, int height, std::optional<std::uint32_t> background,
                        Shown shown) {
    xcb_connection_t* c = connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) throw std::runtime_error("no X display");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);
    // In the order of the mask's bits: the background (none: the window keeps what it is given
    // until its client paints), whether the window manager leaves it alone.
    const std::uint32_t values[] = {background.value_or(std::uint32_t{XCB_BACK_PIXMAP_NONE}),
                                    shown == Shown::overrideRedirect ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual,
                      static_cast<std::uint32_t>(background ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP) |
                          XCB_CW_OVERRIDE_REDIRECT,
                      values);
    askWindowManager(x, y, width, height, shown);
}

void TestWindow::askWindowManager(int x, int y, int width, int height, Shown shown) {
    if (shown == Shown::overrideRedirect) return;
    xcb_connection_t* c = connection_;
    // Its place and size are the user's (USPosition, USSize): the window manager keeps them.
    const std::uint32_t sizeHints[18] = {1 | 2, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                         static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, sizeHints);
    if (shown == Shown::managed) return;
    const auto atomOf = [c](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    };
    const xcb_atom_t layer =
        atomOf(shown == Shown::managedBelow ? "_NET_WM_STATE_BELOW" : "_NET_WM_STATE_ABOVE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, atomOf("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1,
                        &layer);
    if (shown != Shown::barAbove) return;
    // _MOTIF_WM_HINTS: the decorations are given (flags), none of them.
    const std::uint32_t motifHints[5] = {2, 0, 0, 0, 0};
    const xcb_atom_t motif = atomOf("_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, motif, motif, 32, 5, motifHints);
}

void TestWindow::mapShown(Shown shown) {
    map();
    if (shown == Shown::overrideRedirect) return;
    // Framed (its parent is no longer the root) and the frame shown.
    xcb_connection_t* c = connection_;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window_), nullptr);
        const xcb_window_t parent = tree ? tree->parent : root;
        std::free(tree);
        if (parent != root) {
            xcb_get_window_attributes_reply_t* frame =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), nullptr);
            const bool shownNow = frame && frame->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(frame);
            if (shownNow) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    throw std::runtime_error("the window manager did not frame the window");
}

std::pair<int, int> TestWindow::rootPosition() const {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window_, screen->root, 0, 0), nullptr);
    const std::pair<int, int> position =
        at ? std::pair<int, int>{at->dst_x, at->dst_y} : std::pair<int, int>{};
    std::free(at);
    return position;
}

std::uint32_t TestWindow::topLevel() const {
    xcb_connection_t* c = connection_;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t top = window_;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
        const xcb_window_t parent = tree ? tree->parent : root;
        std::free(tree);
        if (parent == root || parent == XCB_NONE) return top;
        top = parent;
    }
}

platform::PixelRect TestWindow::outerFrame() const {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, topLevel()), nullptr);
    platform::PixelRect frame;
    if (geometry)
        frame = {geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                 geometry->height + 2 * geometry->border_width};
    std::free(geometry);
    return frame;
}

bool TestWindow::isAbove(const TestWindow& other) const {
    xcb_connection_t* c = connection_;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return false;
    // Bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree);
    const xcb_window_t* mine = std::find(children, end, topLevel());
    const xcb_window_t* theirs = std::find(children, end, other.topLevel());
    const bool above = mine != end && theirs != end && mine > theirs;
    std::free(tree);
    return above;
}

void TestWindow::paint(int r, int g, int b) {
    xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t colour = static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
    xcb_create_gc(connection_, gc, window_, XCB_GC_FOREGROUND, &colour);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr);
    const xcb_rectangle_t all{0, 0, geometry ? geometry->width : std::uint16_t{0},
                              geometry ? geometry->height : std::uint16_t{0}};
    std::free(geometry);
    xcb_poly_fill_rectangle(connection_, window_, gc, 1, &all);
    xcb_free_gc(connection_, gc);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::unmap() {
    xcb_unmap_window(connection_, window_);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::map() {
    xcb_map_window(connection_, window_);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::markExcluded() {
    const char* name = capture_exclusion::kPropertyName;
    auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection_, cookie, nullptr);
    const std::uint32_t value = capture_exclusion::kExcludedValue;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                        &value);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::move(int x, int y) {
    const std::uint32_t position[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::resize(int width, int height) {
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::raise() {
    const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::lower() {
    const std::uint32_t mode = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::destroy() {
    if (!window_) return;
    xcb_destroy_window(connection_, std::exchange(window_, 0));
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

TestWindow::~TestWindow() {
    if (window_) xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

void TestWindow::setOpacity(double opacity) {
    const char* name = "_NET_WM_WINDOW_OPACITY";
    auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection_, cookie, nullptr);
    const auto value = static_cast<std::uint32_t>(std::lround(opacity * 0xffffffffu));
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                        &value);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::fill(int r, int g, int b) {
    const std::uint32_t pixel = static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
    xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::paintNoise(int width, int height, std::uint32_t& seed) {
    // A 24-bit screen takes four bytes a pixel; rows of at most 64 keep each request small.
    xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, window_, 0, nullptr);
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const std::uint8_t depth = xcb_setup_roots_iterator(setup).data->root_depth;
    for (int top = 0; top < height; top += 64) {
        const int rows = std::min(64, height - top);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * rows);
        for (auto& pixel : pixels) pixel = (seed = seed * 1664525u + 1013904223u) >> 8;
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, depth,
                      static_cast<std::uint32_t>(pixels.size() * 4),
                      reinterpret_cast<const std::uint8_t*>(pixels.data()));
    }
    xcb_free_gc(connection_, gc);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

namespace {

xcb_screen_t* firstScreen(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

void roundTrip(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

}  // namespace

TestDesktop::TestDesktop() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
}

TestDesktop::TestDesktop(TestDesktop&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), pixmap_(std::exchange(other.pixmap_, 0)) {}

TestDesktop TestDesktop::colour(std::uint32_t rgb) {
    TestDesktop desktop;
    xcb_change_window_attributes(desktop.connection_, firstScreen(desktop.connection_)->root,
                                 XCB_CW_BACK_PIXEL, &rgb);
    desktop.repaint();
    return desktop;
}

TestDesktop TestDesktop::wallpaper(int tile) {
    TestDesktop desktop;
    const std::uint32_t pixmap = desktop.makeWallpaper(tile);
    xcb_change_window_attributes(desktop.connection_, firstScreen(desktop.connection_)->root,
                                 XCB_CW_BACK_PIXMAP, &pixmap);
    desktop.repaint();
    return desktop;
}

TestDesktop TestDesktop::colourOverStaleWallpaper(std::uint32_t rgb, int tile) {
    TestDesktop desktop;
    desktop.makeWallpaper(tile);
    xcb_change_window_attributes(desktop.connection_, firstScreen(desktop.connection_)->root,
                                 XCB_CW_BACK_PIXEL, &rgb);
    desktop.repaint();
    return desktop;
}

std::uint32_t TestDesktop::wallpaperPixel(int x, int y, int tile) {
    const int u = x % tile, v = y % tile;
    return static_cast<std::uint32_t>((u * 255 / tile) << 16 | (v * 255 / tile) << 8 |
                                      ((u + v) % 2 ? 200 : 40));
}

std::uint32_t TestDesktop::makeWallpaper(int tile) {
    xcb_screen_t* screen = firstScreen(connection_);
    pixmap_ = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen->root_depth, pixmap_, screen->root,
                      static_cast<std::uint16_t>(tile), static_cast<std::uint16_t>(tile));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(tile) * tile);
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x)
            pixels[static_cast<std::size_t>(y) * tile + x] = wallpaperPixel(x, y, tile);
    xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, pixmap_, 0, nullptr);
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc, static_cast<std::uint16_t>(tile),
                  static_cast<std::uint16_t>(tile), 0, 0, 0, screen->root_depth,
                  static_cast<std::uint32_t>(pixels.size() * 4),
                  reinterpret_cast<const std::uint8_t*>(pixels.data()));
    xcb_free_gc(connection_, gc);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen->root,
                        atomNamed(connection_, "_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap_);
    return pixmap_;
}

void TestDesktop::repaint() {
    xcb_clear_area(connection_, 0, firstScreen(connection_)->root, 0, 0, 0, 0);
    roundTrip(connection_);
}

TestDesktop::~TestDesktop() {
    if (!connection_) return;
    xcb_screen_t* screen = firstScreen(connection_);
    const std::uint32_t black = 0;
    xcb_change_window_attributes(connection_, screen->root, XCB_CW_BACK_PIXEL, &black);
    if (pixmap_) {
        xcb_delete_property(connection_, screen->root, atomNamed(connection_, "_XROOTPMAP_ID"));
        xcb_free_pixmap(connection_, pixmap_);
    }
    repaint();
    xcb_disconnect(connection_);
}

namespace {
// The pixels of `drawable` within the rectangle, 0xRRGGBB each; none when the server gives none.
std::optional<std::vector<std::uint32_t>> readDrawable(xcb_connection_t* connection, xcb_drawable_t drawable,
                                                       int x, int y, int width, int height) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr);
    std::optional<std::vector<std::uint32_t>> pixels;
    const auto count = static_cast<std::size_t>(width) * height;
    if (image && static_cast<std::size_t>(xcb_get_image_data_length(image)) >= count * 4) {
        pixels.emplace(count);
        std::memcpy(pixels->data(), xcb_get_image_data(image), count * 4);
        for (auto& pixel : *pixels) pixel &= 0xffffff;
    }
    std::free(image);
    return pixels;
}
}  // namespace

std::vector<std::uint32_t> readScreen(int x, int y, int width, int height) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::vector<std::uint32_t> pixels =
        readDrawable(connection, firstScreen(connection)->root, x, y, width, height)
            .value_or(std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height));
    xcb_disconnect(connection);
    return pixels;
}

std::optional<std::vector<std::uint32_t>> readWindow(std::uint32_t window, int x, int y, int width,
                                                     int height) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::optional<std::vector<std::uint32_t>> pixels = readDrawable(connection, window, x, y, width, height);
    xcb_disconnect(connection);
    return pixels;
}

std::vector<std::uint32_t> readStillScreen(
    int x, int y, int width, int height,
    const std::function<bool(const std::vector<std::uint32_t>&)>& shows) {
    std::vector<std::uint32_t> last = readScreen(x, y, width, height);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::uint32_t> now = readScreen(x, y, width, height);
        if (now == last && (!shows || shows(now))) break;
        last = std::move(now);
    }
    return last;
}

bool waitForScreenColour(const platform::PixelRect& rect, std::uint32_t rgb,
                         const std::function<void()>& nudge) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = firstScreen(connection)->root;
    const auto start = std::chrono::steady_clock::now();
    auto nextNudge = start + std::chrono::milliseconds(500);
    const auto count = static_cast<std::size_t>(rect.width) * rect.height;
    bool shows = false;
    while (!shows && std::chrono::steady_clock::now() < start + std::chrono::seconds(10)) {
        if (nudge && std::chrono::steady_clock::now() >= nextNudge) {
            nudge();
            nextNudge += std::chrono::milliseconds(500);
        }
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(rect.x),
                          static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
                          static_cast<std::uint16_t>(rect.height), ~0u),
            nullptr);
        if (image && static_cast<std::size_t>(xcb_get_image_data_length(image)) >= count * 4) {
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
            shows = std::any_of(pixels, pixels + count,
                                [&](std::uint32_t pixel) { return (pixel & 0xffffff) == rgb; });
        }
        std::free(image);
    }
    xcb_disconnect(connection);
    return shows;
}

TestCompositor::TestCompositor(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Its notes and warnings are not the test's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_atom_t selection = atomNamed(connection, "_NET_WM_CM_S0");
    const bool owned = waitUntil(
        [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {  // not installed, or refused
                pid_ = -1;
                return true;
            }
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, selection), nullptr);
            const bool has = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
            return has;
        },
        std::chrono::seconds(20));
    xcb_disconnect(connection);
    if (!owned && pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    redraw();
}

void TestCompositor::redraw() {
    if (pid_ <= 0) return;
    // A window over the whole screen, shown and gone: the manager draws everything anew.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = firstScreen(connection);
    // Painted by the server (a window without a background would start as a copy of the screen,
    // which a recording that composes it would show).
    const xcb_window_t cover = xcb_generate_id(connection);
    const std::uint32_t values[] = {0x202020, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, cover);
    roundTrip(connection);
    xcb_destroy_window(connection, cover);
    roundTrip(connection);
    // Alike for half a second: a manager fading the cover out on a busy machine may leave two
    // reads in a row alike while it has not drawn its last steps.
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    std::vector<std::uint32_t> last = readStillScreen(0, 0, width, height);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int alike = 0; alike < 5 && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::uint32_t> now = readScreen(0, 0, width, height);
        alike = now == last ? alike + 1 : 0;
        last = std::move(now);
    }
    xcb_disconnect(connection);
}

DisplaySwitch::DisplaySwitch(const std::string& display) {
    if (const char* now = std::getenv("DISPLAY")) before_ = now;
    setenv("DISPLAY", display.c_str(), 1);
}

DisplaySwitch::~DisplaySwitch() { setenv("DISPLAY", before_.c_str(), 1); }

void TestCompositor::pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void TestCompositor::resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

TestCompositor::~TestCompositor() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

TonePlayer::TonePlayer(const std::filesystem::path& folder, double seconds, double amplitude,
                       double frequency) {
    const auto path = folder / "tone.wav";
    const int rate = 48000, channels = 2;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
        samples[2 * i] = v;
        samples[2 * i + 1] = v;
    }
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
    out.close();

    // A short playback latency: paplay's default buffers two seconds before the sink plays.
    const std::string device = "--device=" + pulseNullSink().value_or("");
    const std::string file = path.string();
    char* argv[] = {const_cast<char*>("paplay"), const_cast<char*>("--latency-msec=30"),
                    const_cast<char*>(device.c_str()), const_cast<char*>(file.c_str()), nullptr};
    if (posix_spawnp(&pid_, "paplay", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // The null sink renders in blocks of its idle latency (two seconds) until a reader asks for
    // less; a low-latency reader of its monitor makes the tone reach the monitor promptly.
    const std::string monitor = "--device=" + pulseNullSink().value_or("") + ".monitor";
    char* readerArgv[] = {const_cast<char*>("parec"), const_cast<char*>("--latency-msec=20"),
                          const_cast<char*>(monitor.c_str()), const_cast<char*>("/dev/null"), nullptr};
    if (posix_spawnp(&readerPid_, "parec", nullptr, nullptr, readerArgv, environ) != 0) readerPid_ = -1;
}

TonePlayer::~TonePlayer() {
    for (pid_t pid : {pid_, readerPid_}) {
        if (pid <= 0) continue;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

RecordedArea::RecordedArea(const platform::PixelRect& area, bool leavesMarkedWindowsOut) {
    platform::ScreenStreamConfiguration configuration;
    configuration.sourceRect = area;
    configuration.width = area.width;
    configuration.height = area.height;
    configuration.frameRate = 30;
    if (leavesMarkedWindowsOut) configuration.exclusionProperty = capture_exclusion::kPropertyName;
    stream_ = platform::makeScreenStream(configuration, [this](platform::ScreenFrame frame) { keep(frame); }, {});
    stream_->start();
}

RecordedArea::~RecordedArea() { stream_->stop(); }

std::size_t RecordedArea::count() const {
    std::lock_guard lock(mutex_);
    return pictures_.size();
}

Picture RecordedArea::last() const {
    std::lock_guard lock(mutex_);
    return pictures_.back();
}

std::vector<Picture> RecordedArea::all() const {
    std::lock_guard lock(mutex_);
    return pictures_;
}

platform::ScreenStreamStatistics RecordedArea::statistics() const { return stream_->statistics(); }

namespace {
bool waitForSeconds(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
}  // namespace

bool RecordedArea::waitForPictures(std::size_t count) const {
    return waitForSeconds([&] { return this->count() >= count; }, 10);
}

bool RecordedArea::waitForPicture(const std::function<bool(const Picture&)>& shows) const {
    return waitForSeconds([&] { return count() > 0 && shows(last()); }, 10);
}

bool RecordedArea::waitForIdleFrames(std::uint64_t count) const {
    return waitForSeconds([&] { return statistics().idleFrames >= count; }, 10);
}

bool RecordedArea::waitForTicks() const {
    const auto before = statistics().ticks;
    return waitForSeconds([&] { return statistics().ticks >= before + 2; }, 10);
}

void RecordedArea::keep(const platform::ScreenFrame& frame) {
    if (frame.status != platform::FrameStatus::complete) return;
    Picture picture{frame.width, std::vector<std::uint32_t>(static_cast<std::size_t>(frame.width) * frame.height),
                    frame.presentationTimeNanos, frame.composedAhead};
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.pixels.get() + static_cast<std::size_t>(y) * frame.stride;
        for (int x = 0; x < frame.width; ++x)
            picture.pixels[static_cast<std::size_t>(y) * frame.width + x] =
                static_cast<std::uint32_t>(row[4 * x + 2] << 16 | row[4 * x + 1] << 8 | row[4 * x]);
    }
    std::lock_guard lock(mutex_);
    pictures_.push_back(std::move(picture));
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void runFor(std::chrono::milliseconds duration, const std::function<void()>& tick) {
    const auto end = std::chrono::steady_clock::now() + duration;
    auto nextTick = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        if (tick && std::chrono::steady_clock::now() >= nextTick) {
            tick();
            nextTick += std::chrono::milliseconds(50);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace vistrel::test
