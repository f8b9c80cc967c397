#include "core/platform/x11/ManagerSync.h"

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <vector>

namespace vistrel::platform {

ManagerSync::ManagerSync(xcb_connection_t* connection, xcb::RequestNumbers& requests, const xcb_screen_t* screen,
                         const PixelRect& area)
    : c_(connection), requests_(requests), pixel_{area.x, area.y, 1, 1} {
    xcb_visualid_t visual = 0;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem && !visual; xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                visual = visuals.data->visual_id;
                break;
            }
    }
    std::uint8_t depth = 32;
    if (!visual) {  // none: a pixel of the screen's own, beneath every window
        visual = screen->root_visual;
        depth = screen->root_depth;
    }
    colormap_ = xcb_generate_id(c_);
    xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap_, screen->root, visual);
    window_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {0, 0, 1, colormap_};
    xcb_create_window(c_, depth, window_, screen->root, static_cast<std::int16_t>(area.x),
                      static_cast<std::int16_t>(area.y), 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    if (depth != 32) {
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    }
    const std::uint32_t noShadow = 0;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, xcb::internAtom(c_, "_COMPTON_SHADOW"),
                        XCB_ATOM_CARDINAL, 32, 1, &noShadow);
    const xcb_xfixes_region_t none = xcb_generate_id(c_);
    xcb_xfixes_create_region(c_, none, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c_, window_, XCB_SHAPE_SK_INPUT, 0, 0, none);
    xcb_xfixes_destroy_region(c_, none);
}

ManagerSync::~ManagerSync() {
    if (xcb_connection_has_error(c_)) return;
    xcb_destroy_window(c_, window_);
    xcb_free_colormap(c_, colormap_);
}

void ManagerSync::setRunning(bool running) {
    running_ = running;
    questions_.clear();
    if (running)
        xcb_map_window(c_, window_);
    else
        xcb_unmap_window(c_, window_);
}

std::int64_t ManagerSync::lastAskedAt() const {
    std::int64_t last = 0;
    for (const Question& question : questions_) last = std::max(last, question.askedAt);
    return last;
}

bool ManagerSync::asking(std::int64_t now) {
    constexpr std::int64_t kAskAgain = 1'000'000'000;
    if (std::any_of(questions_.begin(), questions_.end(),
                    [&](const Question& question) { return now - question.askedAt >= kAskAgain; })) {
        questions_.clear();
        above_ = window_;  // not a place it can have: moved again
    }
    return !questions_.empty();
}

void ManagerSync::ask(const PixelRect& pixel, xcb_window_t above, std::int64_t now) {
    if (pixel != pixel_ || above != above_) {
        // In the order of the mask's bits: x, y, the sibling, the stacking.
        std::uint32_t values[4];
        std::uint32_t count = 0;
        values[count++] = static_cast<std::uint32_t>(pixel.x);
        values[count++] = static_cast<std::uint32_t>(pixel.y);
        if (above) values[count++] = above;
        values[count++] = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c_, window_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | (above ? XCB_CONFIG_WINDOW_SIBLING : 0) |
                                 XCB_CONFIG_WINDOW_STACK_MODE,
                             values);
        pixel_ = pixel;
        above_ = above;
    }
    questions_.push_back({repaint(), now, 0});
}

std::uint64_t ManagerSync::repaint() {
    xcb_clear_area(c_, 0, window_, 0, 0, 1, 1);
    return requests_.widen(xcb_no_operation(c_).sequence);
}

bool ManagerSync::isPixel(const PixelRect& rect) const {
    return rect.x >= pixel_.x && rect.y >= pixel_.y && rect.x + rect.width <= pixel_.x + 1 &&
           rect.y + rect.height <= pixel_.y + 1;
}

std::int64_t ManagerSync::damaged(const PixelRect& rect, std::uint64_t request, std::int64_t now) {
    if (!running_ || rect.x > pixel_.x || rect.y > pixel_.y || rect.x + rect.width <= pixel_.x ||
        rect.y + rect.height <= pixel_.y)
        return 0;
    // The first repaint after a question may be one the manager began before it read it: the
    // question is answered by a repaint after that one, asked for once it was seen.
    std::int64_t askedAt = 0;
    std::vector<Question> repainted;
    while (!questions_.empty() && request >= questions_.front().request) {
        if (questions_.front().repaintedAt != 0)
            askedAt = std::max(askedAt, questions_.front().askedAt);
        else
            repainted.push_back(questions_.front());
        questions_.pop_front();
    }
    if (!repainted.empty()) {
        const std::uint64_t after = repaint();
        for (const Question& question : repainted) questions_.push_back({after, question.askedAt, now});
    }
    return askedAt;
}

std::int64_t ManagerSync::answerUnrepeated(std::int64_t now) {
    constexpr std::int64_t kSecondRepaintWait = 100'000'000;
    std::int64_t askedAt = 0;
    std::erase_if(questions_, [&](const Question& question) {
        if (question.repaintedAt == 0 || now - question.repaintedAt < kSecondRepaintWait) return false;
        askedAt = std::max(askedAt, question.askedAt);
        return true;
    });
    return askedAt;
}

}  // namespace vistrel::platform
