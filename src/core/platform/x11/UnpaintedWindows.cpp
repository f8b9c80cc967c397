#include "core/platform/x11/UnpaintedWindows.h"

#include <xcb/composite.h>

#include <algorithm>

#include "core/platform/x11/TopLevelScene.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {
namespace {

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

// The places of `hidden` within `area`, those that overlap joined into their bounds: each is
// kept and followed on its own, so that places far apart (the recorder bar and the webcam
// preview at opposite corners) cost what they cover, not the screen between them.
std::vector<PixelRect> joinedPlaces(const std::vector<PixelRect>& hidden, const PixelRect& area) {
    std::vector<PixelRect> places;
    for (const PixelRect& place : hidden)
        if (const PixelRect within = intersection(place, area); within.width > 0 && within.height > 0)
            places.push_back(within);
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < places.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < places.size() && !joined; ++j)
                if (intersects(places[i], places[j])) {
                    places[i] = bounds(places[i], places[j]);
                    places.erase(places.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
    }
    return places;
}

}  // namespace

UnpaintedWindows::UnpaintedWindows(xcb_connection_t* connection, xcb::RequestNumbers& requests,
                                   xcb_window_t root, const PixelRect& area)
    : c_(connection), requests_(requests), root_(root), area_(area) {
    if (auto geometry = xcb::take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr)))
        depth_ = geometry->depth;
    gc_ = xcb_generate_id(c_);
    // Copies the screen as it shows, the windows over the root included.
    const std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c_, gc_, root_, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
}

UnpaintedWindows::~UnpaintedWindows() {
    if (xcb_connection_has_error(c_)) return;
    release();
    xcb_free_gc(c_, gc_);
}

void UnpaintedWindows::release() {
    for (const Kept& kept : kept_) xcb_free_pixmap(c_, kept.pixmap);
    kept_.clear();
}

void UnpaintedWindows::screenChanged(const PixelRect& rect, std::uint64_t request) {
    for (Kept& kept : kept_) {
        if (!intersects(rect, kept.rect)) continue;
        const PixelRect changed = intersection(rect, kept.rect);
        if (request >= kept.request) addPlace(kept.changed, changed);
        // A window mapped before this copy (its notification came before this one) copied what
        // the copy shows, except where the screen changed in between; a change reported during
        // the copy may have come before it.
        if (kept.request >= request)
            for (auto& [window, news] : new_)
                if (news.request < kept.request) addPlace(news.changed, changed);
    }
}

void UnpaintedWindows::keepScreen(const std::vector<PixelRect>& hidden) {
    if (depth_ != 24) return;  // nothing is compared
    const std::vector<PixelRect> places = joinedPlaces(hidden, area_);
    if (places.empty()) {
        release();
        return;
    }
    std::vector<Kept> kept(places.size());
    std::vector<bool> taken(kept_.size(), false);
    // A place kept as it is, unchanged, needs no copy.
    for (std::size_t i = 0; i < places.size(); ++i)
        for (std::size_t old = 0; old < kept_.size(); ++old)
            if (!taken[old] && kept_[old].rect == places[i]) {
                taken[old] = true;
                kept[i] = std::move(kept_[old]);
                break;
            }
    for (std::size_t i = 0; i < places.size(); ++i) {
        Kept& place = kept[i];
        if (place.pixmap && place.changed.empty()) continue;
        if (!place.pixmap) {
            // The pixmap of a place that went, when it is of this size; else a new one.
            for (std::size_t old = 0; old < kept_.size() && !place.pixmap; ++old)
                if (!taken[old] && kept_[old].rect.width == places[i].width &&
                    kept_[old].rect.height == places[i].height) {
                    taken[old] = true;
                    place.pixmap = kept_[old].pixmap;
                }
            if (!place.pixmap) {
                place.pixmap = xcb_generate_id(c_);
                xcb_create_pixmap(c_, static_cast<std::uint8_t>(depth_), place.pixmap, root_,
                                  static_cast<std::uint16_t>(places[i].width),
                                  static_cast<std::uint16_t>(places[i].height));
            }
        }
        place.rect = places[i];
        place.changed.clear();
        place.request = requests_.widen(
            xcb_copy_area(c_, root_, place.pixmap, gc_, static_cast<std::int16_t>(place.rect.x),
                          static_cast<std::int16_t>(place.rect.y), 0, 0,
                          static_cast<std::uint16_t>(place.rect.width),
                          static_cast<std::uint16_t>(place.rect.height))
                .sequence);
    }
    for (std::size_t old = 0; old < kept_.size(); ++old)
        if (!taken[old]) xcb_free_pixmap(c_, kept_[old].pixmap);
    kept_ = std::move(kept);
}

void UnpaintedWindows::newPicture(xcb_window_t window, std::uint64_t request, bool moved) {
    // A second new picture, or a move, before the window was looked at: what it copied, and
    // where, is not known.
    if (auto pending = new_.find(window); pending != new_.end()) {
        pending->second.knownScreen = false;
        return;
    }
    if (moved) return;
    forget(window);
    New& news = new_[window];
    news.request = request;
    for (const Kept& kept : kept_)
        for (const PixelRect& changed : kept.changed) addPlace(news.changed, changed);
}

void UnpaintedWindows::begin(xcb_window_t window, const New& news, const PixelRect& outer,
                             const std::vector<PixelRect>& hidden, const std::vector<KeptOut>& keptOut) {
    if (depth_ != 24) return;  // pixels of other depths are not compared
    std::vector<Part> parts;
    // Only what lay within hidden places is followed: elsewhere the screen shows the copy too.
    for (const PixelRect& place : joinedPlaces(hidden, area_)) {
        const PixelRect box = intersection(place, outer);
        if (box.width <= 0 || box.height <= 0) continue;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(box.width) * box.height, 0);
        const auto index = [&](int x, int y) {
            return static_cast<std::size_t>(y - box.y) * box.width + (x - box.x);
        };
        // Takes what the copy held over `rect` (root pixels) from `image` (of `from`), where it is
        // hidden, not known yet, and `wanted` says.
        const auto take = [&](const PixelRect& rect, const PixelRect& from,
                              const std::vector<std::uint32_t>& image, const auto& wanted) {
            for (int y = rect.y; y < rect.y + rect.height; ++y)
                for (int x = rect.x; x < rect.x + rect.width; ++x) {
                    std::uint32_t& pixel = pixels[index(x, y)];
                    if (pixel & kOpen || !inAny(hidden, x, y) || !wanted(x, y)) continue;
                    pixel = kOpen | (image[static_cast<std::size_t>(y - from.y) * from.width + (x - from.x)] &
                                     0xffffff);
                }
        };
        // The screen kept around the new picture, except where it changed in between.
        for (const Kept& kept : kept_) {
            const PixelRect known = intersection(kept.rect, box);
            if (!news.knownScreen || known.width <= 0) continue;
            if (const auto image =
                    readImage(c_, kept.pixmap,
                              {known.x - kept.rect.x, known.y - kept.rect.y, known.width, known.height}))
                take(known, known, *image, [&](int x, int y) { return !inAny(news.changed, x, y); });
        }
        // Elsewhere, without a compositing manager, the kept-out window that lay there, the one on
        // top first: a copy of anything else shows no kept-out window.
        for (const KeptOut& top : keptOut) {
            const PixelRect under = intersection(top.frame, box);
            if (under.width <= 0) continue;
            const xcb_pixmap_t pixmap = xcb_generate_id(c_);
            xcb_composite_name_window_pixmap(c_, top.window, pixmap);
            const auto image = readImage(
                c_, pixmap, {under.x - top.frame.x, under.y - top.frame.y, under.width, under.height});
            xcb_free_pixmap(c_, pixmap);
            if (image) take(under, under, *image, [](int, int) { return true; });
        }
        // Anywhere else what the window shows now: it is not known to have painted there.
        const bool unknown = [&] {
            for (int y = box.y; y < box.y + box.height; ++y)
                for (int x = box.x; x < box.x + box.width; ++x)
                    if (!(pixels[index(x, y)] & kOpen) && inAny(hidden, x, y)) return true;
            return false;
        }();
        if (unknown) {
            const xcb_pixmap_t pixmap = xcb_generate_id(c_);
            xcb_composite_name_window_pixmap(c_, window, pixmap);
            const auto image =
                readImage(c_, pixmap, {box.x - outer.x, box.y - outer.y, box.width, box.height});
            xcb_free_pixmap(c_, pixmap);
            if (image) take(box, box, *image, [](int, int) { return true; });
        }
        if (std::none_of(pixels.begin(), pixels.end(), [](std::uint32_t pixel) { return pixel & kOpen; }))
            continue;
        const PixelRect relative{box.x - outer.x, box.y - outer.y, box.width, box.height};
        parts.push_back({relative, std::move(pixels), relative});
    }
    if (!parts.empty()) windows_[window] = std::move(parts);
}

void UnpaintedWindows::forget(xcb_window_t window) {
    new_.erase(window);
    windows_.erase(window);
}

std::vector<PixelRect> UnpaintedWindows::unpaintedPlaces(xcb_window_t window) const {
    std::vector<PixelRect> places;
    if (auto it = windows_.find(window); it != windows_.end())
        for (const Part& part : it->second) places.push_back(part.unpainted);
    return places;
}

std::vector<PixelRect> UnpaintedWindows::lookAt(xcb_window_t window, xcb_pixmap_t pixmap, int depth) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return {};
    if (depth != 24 && depth != 32) {
        windows_.erase(it);  // such a window shows as it is
        return {};
    }
    std::vector<PixelRect> result;
    std::vector<Part>& parts = it->second;
    for (Part& part : parts) {
        const PixelRect& box = part.box;
        auto shows = readImage(c_, pixmap, box);
        if (!shows) {
            result.push_back(part.unpainted);  // cannot tell: as it was
            continue;
        }
        // The fourth byte of a 24-bit pixel is undefined.
        if (depth == 24)
            for (std::uint32_t& value : *shows) value &= 0xffffff;
        // Rows of unpainted runs; a row with the same runs as the one above lengthens its rectangles.
        const std::size_t partStart = result.size();
        std::size_t rowStart = partStart, previousStart = partStart;
        for (int row = 0; row < box.height; ++row) {
            rowStart = result.size();
            for (int column = 0; column < box.width; ++column) {
                const auto i = static_cast<std::size_t>(row) * box.width + column;
                std::uint32_t& pixel = part.pixels[i];
                if (!(pixel & kOpen)) continue;
                // The server fills a 32-bit window's copy opaque.
                const std::uint32_t copy = pixel & 0xffffff;
                if ((*shows)[i] != (depth == 24 ? copy : 0xff000000u | copy)) {
                    pixel = 0;  // painted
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
                           result.begin() + static_cast<std::ptrdiff_t>(previousStart),
                           [](const auto& a, const auto& b) {
                               return a.x == b.x && a.width == b.width && b.y + b.height == a.y;
                           })) {
                for (std::size_t k = 0; k < count; ++k) ++result[previousStart + k].height;
                result.resize(rowStart);
                continue;
            }
            previousStart = rowStart;
        }
        PixelRect unpainted;
        for (std::size_t k = partStart; k < result.size(); ++k) unpainted = bounds(unpainted, result[k]);
        part.unpainted = unpainted;
    }
    std::erase_if(parts, [](const Part& part) { return part.unpainted.width <= 0; });
    if (parts.empty()) windows_.erase(it);
    return result;
}

}  // namespace vistrel::platform
