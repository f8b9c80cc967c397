#include "ScreenAsSeen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace vistrel::test {
// Named (not anonymous): ScreenAsSeen::Window holds these.
namespace screen_as_seen {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

// Two pixels are the same colour when no channel differs by more than this: a compositing
// manager's blending may round differently from the arithmetic here.
constexpr int kTolerance = 2;

bool sameColour(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > kTolerance || d < -kTolerance) return false;
    }
    return true;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", value & 0xFFFFFF);
    return text;
}

// A premultiplied ARGB pixel over an opaque one, as XRender composes it.
std::uint32_t over(std::uint32_t source, std::uint32_t under) {
    const std::uint32_t alpha = source >> 24;
    std::uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const std::uint32_t s = (source >> shift) & 0xFF;
        const std::uint32_t t = ((under >> shift) & 0xFF) * (255 - alpha) + 0x80;
        result |= std::min<std::uint32_t>(255, s + ((t + (t >> 8)) >> 8)) << shift;
    }
    return result;
}

// A rectangle of pixels read from a drawable (32 bits each, depth 24 or 32).
struct Picture {
    int x = 0, y = 0, width = 0, height = 0;  // where it was read, in the drawable
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int px, int py) const {
        return pixels[static_cast<std::size_t>(py - y) * width + (px - x)];
    }
};

std::optional<Picture> read(xcb_connection_t* c, std::uint32_t drawable, int x, int y, int width,
                            int height) {
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != count * 4)
        return std::nullopt;
    Picture picture{x, y, width, height, std::vector<std::uint32_t>(count)};
    std::memcpy(picture.pixels.data(), xcb_get_image_data(image.get()), count * 4);
    return picture;
}

struct Rect {
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
};

Rect intersected(const Rect& a, const Rect& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width),
              bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

}  // namespace screen_as_seen

using namespace screen_as_seen;

// A viewable top-level window: its place, its bounding shape (in root coordinates) and, once
// read, the picture it painted.
struct ScreenAsSeen::Window {
    std::uint32_t id = 0;
    Rect frame{};
    int depth = 0;
    std::vector<Rect> shape;
    std::optional<Picture> picture;

    bool covers(int px, int py) const {
        return std::any_of(shape.begin(), shape.end(), [&](const Rect& r) { return r.contains(px, py); });
    }
};

ScreenAsSeen::ScreenAsSeen(const std::string& display, bool compositing)
    : display_(display), compositing_(compositing) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) {
        xcb_disconnect(c_);
        c_ = nullptr;
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
}

ScreenAsSeen::~ScreenAsSeen() {
    if (c_) xcb_disconnect(c_);
}

void ScreenAsSeen::paintDesktop(std::uint32_t rgb) const {
    xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

std::vector<ScreenAsSeen::Window> ScreenAsSeen::viewableTopLevelWindows() const {
    std::vector<Window> windows;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree) return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Bottom to top.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, children[i]), nullptr));
        Reply<xcb_shape_get_rectangles_reply_t> shape(xcb_shape_get_rectangles_reply(
            c_, xcb_shape_get_rectangles(c_, children[i], XCB_SHAPE_SK_BOUNDING), nullptr));
        if (!geometry || !shape) continue;
        Window window;
        window.id = children[i];
        window.frame = {geometry->x, geometry->y, geometry->width, geometry->height};
        window.depth = geometry->depth;
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shape.get());
        for (int r = 0; r < xcb_shape_get_rectangles_rectangles_length(shape.get()); ++r)
            window.shape.push_back(
                {geometry->x + rects[r].x, geometry->y + rects[r].y, rects[r].width, rects[r].height});
        windows.push_back(std::move(window));
    }
    return windows;
}

std::string ScreenAsSeen::screenAgainstWindows() const {
    // Nothing changes while the server serves only this client.
    xcb_grab_server(c_);
    const std::optional<Picture> screen = read(c_, root_, 0, 0, width_, height_);
    std::vector<Window> windows = viewableTopLevelWindows();
    for (Window& window : windows) {
        const Rect visible = intersected(window.frame, {0, 0, width_, height_});
        if (!visible.empty())
            window.picture = read(c_, window.id, visible.x - window.frame.x, visible.y - window.frame.y,
                                  visible.width, visible.height);
    }
    xcb_ungrab_server(c_);
    xcb_flush(c_);
    if (!screen) return "the screen could not be read";

    const int cornerX = 0, cornerY = height_ - 1;
    for (const Window& window : windows)
        if (window.covers(cornerX, cornerY)) return "a window covers the desktop's bottom-left corner";
    const std::uint32_t desktop = screen->at(cornerX, cornerY) & 0xFFFFFF;

    std::vector<std::uint32_t> expected(static_cast<std::size_t>(width_) * height_, desktop);
    std::vector<const Window*> shownBy(expected.size(), nullptr);
    for (const Window& window : windows) {
        if (intersected(window.frame, {0, 0, width_, height_}).empty()) continue;  // off the screen
        if (!window.picture) return "window " + hex(window.id) + " could not be read";
        const Picture& picture = *window.picture;
        const bool blended = window.depth == 32 && compositing_;
        for (const Rect& part : window.shape) {
            const Rect r = intersected(part, {window.frame.x + picture.x, window.frame.y + picture.y,
                                              picture.width, picture.height});
            for (int y = r.y; y < r.y + r.height; ++y) {
                for (int x = r.x; x < r.x + r.width; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
                    const std::uint32_t painted = picture.at(x - window.frame.x, y - window.frame.y);
                    expected[i] = blended ? over(painted, expected[i]) : painted & 0xFFFFFF;
                    shownBy[i] = &window;
                }
            }
        }
    }

    std::size_t differing = 0;
    std::ostringstream first;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
            if (sameColour(screen->pixels[i], expected[i])) continue;
            if (differing++ == 0) {
                first << "at " << x << "," << y << " the screen shows " << hex(screen->pixels[i]) << " where "
                      << (shownBy[i] ? "window " + hex(shownBy[i]->id) + " painted " : "the desktop is ")
                      << hex(expected[i]);
            }
        }
    }
    if (!differing) return {};
    return std::to_string(differing) + " pixels differ from what the windows painted; " + first.str();
}

std::string ScreenAsSeen::xwdAgainstScreen(const std::vector<std::uint32_t>& translucent) const {
    const std::optional<Picture> before = read(c_, root_, 0, 0, width_, height_);
    std::string file;
    const std::string command = "xwd -root -silent -display " + display_;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) file.append(buffer, got);
        ::pclose(pipe);
    }
    const std::optional<Picture> after = read(c_, root_, 0, 0, width_, height_);
    if (!before || !after) return "the screen could not be read";

    // The file: a header of 32-bit big-endian fields, the colours, then the picture.
    const auto field = [&](std::size_t index) -> std::uint32_t {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + 4 * index;
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    };
    if (file.size() < 100) return "xwd wrote no picture (is x11-apps installed?)";
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                        bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const std::size_t start = headerSize + std::size_t{colours} * 12;
    // Each pixel in 3 or 4 bytes (xwd writes 24 bits a pixel, in lines as long as 32 would
    // need, when it reads windows of several depths), in the byte order the file names.
    const std::size_t pixelBytes = bitsPerPixel / 8;
    if (static_cast<int>(width) != width_ || static_cast<int>(height) != height_ ||
        (pixelBytes != 3 && pixelBytes != 4) || bytesPerLine < pixelBytes * width ||
        file.size() < start + std::size_t{bytesPerLine} * height)
        return "xwd wrote a picture of another form: " + std::to_string(width) + "×" +
               std::to_string(height) + ", " + std::to_string(bitsPerPixel) + " bits a pixel, " +
               std::to_string(file.size()) + " bytes";
    const auto xwdPixel = [&](int x, int y) -> std::uint32_t {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + start +
                        std::size_t{bytesPerLine} * y + pixelBytes * std::size_t(x);
        if (byteOrder != 0) p += pixelBytes - 3;  // most significant byte first: the colour last
        return byteOrder == 0 ? (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0]
                              : (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    };

    std::vector<Window> blended;
    if (compositing_) {
        // Every unframed 32-bit window (the bar, a popover, a tooltip that came up under the
        // pointer meanwhile).
        for (Window& window : viewableTopLevelWindows())
            if (window.depth == 32) blended.push_back(std::move(window));
        // A 32-bit window in a window manager's frame of the screen's depth: xwd reads it raw too.
        for (std::uint32_t client : translucent) {
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, client), nullptr));
            Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
                c_, xcb_translate_coordinates(c_, client, root_, 0, 0), nullptr));
            if (!geometry || !place || geometry->depth != 32) continue;
            Window window;
            window.id = client;
            window.frame = {place->dst_x, place->dst_y, geometry->width, geometry->height};
            window.depth = 32;
            blended.push_back(std::move(window));
        }
    }

    std::size_t differing = 0;
    std::ostringstream first;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t seen = before->at(x, y) & 0xFFFFFF;
            if (seen != (after->at(x, y) & 0xFFFFFF)) continue;  // changed meanwhile
            if (sameColour(xwdPixel(x, y), seen)) continue;
            // xwd reads such a window's whole rectangle raw, its shape aside (a popover's
            // room beside its face included).
            if (std::any_of(blended.begin(), blended.end(), [&](const Window& w) { return w.frame.contains(x, y); }))
                continue;
            if (differing++ == 0)
                first << "at " << x << "," << y << " xwd read " << hex(xwdPixel(x, y))
                      << " where the screen shows " << hex(seen);
        }
    }
    if (!differing) return {};
    return std::to_string(differing) + " pixels of `xwd -root` differ from the screen; " + first.str();
}

std::uint32_t ScreenAsSeen::pixel(int x, int y) const {
    const std::optional<Picture> picture = read(c_, root_, x, y, 1, 1);
    return picture ? picture->pixels.front() & 0xFFFFFF : 0;
}

std::uint32_t ScreenAsSeen::topLevelOf(std::uint32_t window) const {
    while (window) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
        if (!tree) return 0;
        if (tree->parent == root_) return window;
        window = tree->parent;
    }
    return 0;
}

bool ScreenAsSeen::isAbove(std::uint32_t upper, std::uint32_t lower) const {
    const std::uint32_t a = topLevelOf(upper), b = topLevelOf(lower);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree || !a || !b) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
    return std::find(children, end, a) > std::find(children, end, b);
}

bool differsBeyondEncoding(std::uint32_t rgb, const std::uint8_t* pixel) {
    constexpr int kEncoding = 24;
    return std::abs(static_cast<int>(rgb >> 16) - pixel[0]) > kEncoding ||
           std::abs(static_cast<int>(rgb >> 8 & 0xff) - pixel[1]) > kEncoding ||
           std::abs(static_cast<int>(rgb & 0xff) - pixel[2]) > kEncoding;
}

}  // namespace vistrel::test
