#include "core/platform/x11/UnpaintedWindows.h"

#include <xcb/composite.h>

#include <algorithm>

#include "core/platform/x11/TopLevelScene.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

// Whether the request numbered `sequence` (low 16 bits) came at or after `since`.
bool atOrAfter(std::uint16_t sequence, std::uint16_t since) {
    return static_cast<std::int16_t>(sequence - since) >= 0;
}

// The pixels of `drawable` over `rect` as 32-bit words, or none.
std::optional<std::vector<std::uint32_t>> readImage(xcb_connection_t* c, xcb_drawable_t drawable,
                                                    const PixelRect& rect) {
    auto reply = xcb::take(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(rect.x),
                      static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
                      static_cast<std::uint16_t>(rect.height), ~0u),
        nullptr));
    const auto count = static_cast<std::size_t>(rect.width) * rect.height;
    if (!reply || reply->depth < 24 || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < count * 4)
        return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
    return std::vector<std::uint32_t>(data, data + count);
}

// Adds `rect` to the places in `list`; past 32 of them they are joined into their bounds.
void addPlace(std::vector<PixelRect>& list, const PixelRect& rect) {
    list.push_back(rect);
    if (list.size() <= 32) return;
    PixelRect all;
    for (const PixelRect& place : list) all = bounds(all, place);
    list = {all};
}

bool inAny(const std::vector<PixelRect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const PixelRect& rect) {
        return intersects(rect, {x, y, 1, 1});
    });
}

}  // namespace

UnpaintedWindows::UnpaintedWindows(xcb_connection_t* connection, xcb_window_t root, const PixelRect& area)
    : c_(connection), root_(root), area_(area) {
    if (auto geometry = xcb::take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr)))
        depth_ = geometry->depth;
    gc_ = xcb_generate_id(c_);
    // Copies the screen as it shows, the windows over the root included.
    const std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c_, gc_, root_, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
}

UnpaintedWindows::~UnpaintedWindows() {
    if (xcb_connection_has_error(c_)) return;
    if (kept_) xcb_free_pixmap(c_, kept_);
    xcb_free_gc(c_, gc_);
}

void UnpaintedWindows::screenChanged(const PixelRect& rect, std::uint16_t sequence) {
    if (keptRect_.width <= 0 || !intersects(rect, keptRect_)) return;
    const PixelRect changed = intersection(rect, keptRect_);
    if (atOrAfter(sequence, keptSequence_)) addPlace(changedSinceKept_, changed);
    // A window mapped before the copy (its notification came before this one) copied what the
    // copy shows, except where the screen changed in between; a change reported during the copy
    // may have come before it.
    if (atOrAfter(keptSequence_, sequence))
        for (auto& [window, news] : new_)
            if (!atOrAfter(news.sequence, keptSequence_)) addPlace(news.changed, changed);
}

void UnpaintedWindows::keepScreen(const std::vector<PixelRect>& hidden) {
    if (depth_ != 24) return;  // nothing is compared
    PixelRect all;
    for (const PixelRect& place : hidden) all = bounds(all, intersection(place, area_));
    if (all.width <= 0) {
        keptRect_ = {};
        changedSinceKept_.clear();
        return;
    }
    if (all == keptRect_ && changedSinceKept_.empty()) return;
    if (all.width != keptRect_.width || all.height != keptRect_.height) {
        if (kept_) xcb_free_pixmap(c_, kept_);
        kept_ = xcb_generate_id(c_);
        xcb_create_pixmap(c_, static_cast<std::uint8_t>(depth_), kept_, root_, static_cast<std::uint16_t>(all.width),
                          static_cast<std::uint16_t>(all.height));
    }
    keptSequence_ = static_cast<std::uint16_t>(
        xcb_copy_area(c_, root_, kept_, gc_, static_cast<std::int16_t>(all.x), static_cast<std::int16_t>(all.y), 0,
                      0, static_cast<std::uint16_t>(all.width), static_cast<std::uint16_t>(all.height))
            .sequence);
    keptRect_ = all;
    changedSinceKept_.clear();
}

void UnpaintedWindows::newPicture(xcb_window_t window, std::uint16_t sequence, bool moved) {
    // A second new picture, or a move, before the window was looked at: what it copied, and
    // where, is not known.
    if (auto pending = new_.find(window); pending != new_.end()) {
        pending->second.knownScreen = false;
        return;
    }
    if (moved) return;
    forget(window);
    New& news = new_[window];
    news.sequence = sequence;
    news.changed = changedSinceKept_;
}

void UnpaintedWindows::begin(xcb_window_t window, const New& news, const PixelRect& outer,
                             const std::vector<PixelRect>& hidden, const std::vector<KeptOut>& keptOut) {
    if (depth_ != 24) return;  // pixels of other depths are not compared
    PixelRect box;
    for (const PixelRect& place : hidden) box = bounds(box, intersection(intersection(place, area_), outer));
    if (box.width <= 0) return;
    const auto count = static_cast<std::size_t>(box.width) * box.height;
    // Only what lay within hidden places is followed: elsewhere the screen shows the copy too.
    std::vector<std::uint8_t> open(count, 0);
    std::vector<std::uint32_t> screen(count, 0);
    const auto index = [&](int x, int y) { return static_cast<std::size_t>(y - box.y) * box.width + (x - box.x); };
    // Takes what the copy held over `rect` (root pixels) from `pixels` (of `from`), where it is
    // hidden, not known yet, and `wanted` says.
    const auto take = [&](const PixelRect& rect, const PixelRect& from, const std::vector<std::uint32_t>& pixels,
                          const auto& wanted) {
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                if (!open[index(x, y)] && inAny(hidden, x, y) && wanted(x, y)) {
                    open[index(x, y)] = 1;
                    screen[index(x, y)] =
                        pixels[static_cast<std::size_t>(y - from.y) * from.width + (x - from.x)] & 0xffffff;
                }
    };
    // The screen kept around the new picture, except where it changed in between.
    const PixelRect known = intersection(keptRect_, box);
    if (news.knownScreen && known.width > 0) {
        const PixelRect inKept{known.x - keptRect_.x, known.y - keptRect_.y, known.width, known.height};
        if (const auto pixels = readImage(c_, kept_, inKept))
            take(known, known, *pixels, [&](int x, int y) { return !inAny(news.changed, x, y); });
    }
    // Elsewhere, without a compositing manager, the kept-out window that lay there, the one on top
    // first: a copy of anything else shows no kept-out window.
    for (const KeptOut& top : keptOut) {
        const PixelRect part = intersection(top.frame, box);
        if (part.width <= 0) continue;
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_composite_name_window_pixmap(c_, top.window, pixmap);
        const auto pixels =
            readImage(c_, pixmap, {part.x - top.frame.x, part.y - top.frame.y, part.width, part.height});
        xcb_free_pixmap(c_, pixmap);
        if (pixels) take(part, part, *pixels, [](int, int) { return true; });
    }
    // Anywhere else what the window shows now: it is not known to have painted there.
    if (std::find(open.begin(), open.end(), 0) != open.end()) {
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_composite_name_window_pixmap(c_, window, pixmap);
        const auto pixels = readImage(c_, pixmap, {box.x - outer.x, box.y - outer.y, box.width, box.height});
        xcb_free_pixmap(c_, pixmap);
        if (pixels) take(box, box, *pixels, [](int, int) { return true; });
    }
    if (std::find(open.begin(), open.end(), 1) == open.end()) return;
    Window& tracked = windows_[window];
    tracked.box = {box.x - outer.x, box.y - outer.y, box.width, box.height};
    tracked.unpainted = tracked.box;
    tracked.open = std::move(open);
    tracked.screen = std::move(screen);
}

void UnpaintedWindows::forget(xcb_window_t window) {
    new_.erase(window);
    windows_.erase(window);
}

std::optional<PixelRect> UnpaintedWindows::unpaintedBounds(xcb_window_t window) const {
    auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second.unpainted;
}

std::vector<PixelRect> UnpaintedWindows::lookAt(xcb_window_t window, xcb_pixmap_t pixmap, int depth) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return {};
    Window& tracked = it->second;
    const PixelRect& box = tracked.box;
    auto shows = depth == 24 || depth == 32 ? readImage(c_, pixmap, box) : std::nullopt;
    if (!shows) {
        if (depth == 24 || depth == 32) return {tracked.unpainted};  // cannot tell: as it was
        windows_.erase(it);  // such a window shows as it is
        return {};
    }
    // The fourth byte of a 24-bit pixel is undefined.
    if (depth == 24)
        for (std::uint32_t& value : *shows) value &= 0xffffff;
    // Rows of unpainted runs; a row with the same runs as the one above lengthens its rectangles.
    std::vector<PixelRect> result;
    std::size_t rowStart = 0, previousStart = 0;
    PixelRect unpainted;
    for (int row = 0; row < box.height; ++row) {
        rowStart = result.size();
        for (int column = 0; column < box.width; ++column) {
            const auto i = static_cast<std::size_t>(row) * box.width + column;
            if (!tracked.open[i]) continue;
            // The server fills a 32-bit window's copy opaque.
            if ((*shows)[i] != (depth == 24 ? tracked.screen[i] : 0xff000000u | tracked.screen[i])) {
                tracked.open[i] = 0;  // painted
                continue;
            }
            const int x = box.x + column, y = box.y + row;
            if (result.size() > rowStart && result.back().x + result.back().width == x)
                ++result.back().width;
            else
                result.push_back({x, y, 1, 1});
        }
        const std::size_t count = result.size() - rowStart;
        if (row > 0 && count > 0 && count == rowStart - previousStart &&
            std::equal(result.begin() + static_cast<std::ptrdiff_t>(rowStart), result.end(),
                       result.begin() + static_cast<std::ptrdiff_t>(previousStart), [](const auto& a, const auto& b) {
                           return a.x == b.x && a.width == b.width && b.y + b.height == a.y;
                       })) {
            for (std::size_t k = 0; k < count; ++k) ++result[previousStart + k].height;
            result.resize(rowStart);
            continue;
        }
        previousStart = rowStart;
    }
    for (const PixelRect& rect : result) unpainted = bounds(unpainted, rect);
    if (unpainted.width <= 0) {
        windows_.erase(it);
        return {};
    }
    tracked.unpainted = unpainted;
    return result;
}

}  // namespace vistrel::platform
