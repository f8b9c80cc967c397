#include "core/platform/x11/UnpaintedWindows.h"

#include <xcb/composite.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <utility>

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
    if (!reply || reply->depth < 24 ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < count * 4)
        return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
    return std::vector<std::uint32_t>(data, data + count);
}

// What the screen may have shown of a kept-out window's pixel: per channel from `low` to `high`
// (0xRRGGBB each). `tells`: the pixel hid most of what lay beneath it (else it could have shown
// nearly anything).
struct ShownRange {
    std::uint32_t low = 0, high = 0;
    bool tells = true;
    // Whether `rgb` lies within, give or take the rounding of a blend.
    bool holds(std::uint32_t rgb) const {
        const int slack = low == high ? 0 : 3;
        for (int shift = 0; shift < 24; shift += 8) {
            const int value = static_cast<int>(rgb >> shift & 0xff);
            if (value < static_cast<int>(low >> shift & 0xff) - slack ||
                value > static_cast<int>(high >> shift & 0xff) + slack)
                return false;
        }
        return true;
    }
};

// The range for `pixel` (a word of its pixmap) of `window`: without a compositing manager the
// server shows its pixels as they are; a manager draws it at its opacity, a 32-bit one by its
// alpha too (its colours premultiplied), over whatever lay beneath.
ShownRange shownRange(std::uint32_t pixel, const UnpaintedWindows::OnScreen& window, bool compositing) {
    if (!compositing) return {pixel & 0xffffff, pixel & 0xffffff};
    const double alpha = window.depth == 32 ? (pixel >> 24) / 255.0 : 1.0;
    const double beneath = 255 * (1 - window.opacity * alpha);  // how much of what lay beneath shows
    ShownRange range;
    range.tells = beneath < 128;
    for (int shift = 0; shift < 24; shift += 8) {
        const double own = window.opacity * (pixel >> shift & 0xff);
        range.low |= static_cast<std::uint32_t>(std::lround(own)) << shift;
        range.high |= static_cast<std::uint32_t>(std::min(255L, std::lround(own + beneath))) << shift;
    }
    return range;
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

// Which of the windows other than `window` lay on top at each pixel of `box` (their order now
// standing for the one at the copy), as an index into `screen.windows`; -1 for none.
std::vector<int> topmostOthers(xcb_window_t window, const PixelRect& box,
                               const UnpaintedWindows::Screen& screen) {
    std::vector<int> topmost(static_cast<std::size_t>(box.width) * box.height, -1);
    for (std::size_t w = 0; w < screen.windows.size(); ++w) {
        if (screen.windows[w].window == window) continue;
        const PixelRect under = intersection(screen.windows[w].frame, box);
        for (int y = under.y; y < under.y + under.height; ++y)
            std::fill_n(
                topmost.begin() + static_cast<std::ptrdiff_t>((y - box.y) * box.width + (under.x - box.x)),
                under.width, static_cast<int>(w));
    }
    return topmost;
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
    for (const Kept& kept : kept_)
        if (kept.pixmap) xcb_free_pixmap(c_, kept.pixmap);
    kept_.clear();
}

void UnpaintedWindows::screenChanged(const PixelRect& rect, std::uint64_t request) {
    const Moment at = moment(request);
    const PixelRect within = intersection(rect, area_);
    if (within.width <= 0 || within.height <= 0) return;
    changes_.push_back({within, at, at});
    // A window mapped long ago is looked at by the next tick: the changes from then are joined,
    // oldest first, into fewer and larger places.
    constexpr std::size_t kMostChanges = 64;
    if (changes_.size() <= kMostChanges) return;
    Change& joined = changes_[1];
    joined = {bounds(changes_[0].rect, joined.rect), changes_[0].first, joined.last};
    changes_.erase(changes_.begin());
}

std::vector<PixelRect> UnpaintedWindows::changedBetween(const New& news, const Kept& kept,
                                                        const PixelRect& rect) const {
    std::vector<PixelRect> result;
    const bool mappedFirst = news.at.request < kept.copiedAt;
    for (const Change& change : changes_) {
        // A notification numbered below the copy's request came before the copy; notifications
        // come in the order the server sent them.
        const bool between = mappedFirst
                                 ? change.last.order > news.at.order && change.first.request < kept.copiedAt
                                 : change.last.request >= kept.copiedAt && change.first.order < news.at.order;
        if (between && intersects(change.rect, rect)) addPlace(result, intersection(change.rect, rect));
    }
    return result;
}

bool UnpaintedWindows::changedSince(const Kept& kept) const {
    return std::any_of(changes_.begin(), changes_.end(), [&](const Change& change) {
        return change.last.request >= kept.copiedAt && intersects(change.rect, kept.rect);
    });
}

void UnpaintedWindows::forgetOldChanges() {
    std::uint64_t oldestCopy = UINT64_MAX, oldestNew = UINT64_MAX;
    for (const Kept& kept : kept_) oldestCopy = std::min(oldestCopy, kept.copiedAt);
    for (const auto& [window, news] : new_) oldestNew = std::min(oldestNew, news.at.order);
    std::erase_if(changes_, [&](const Change& change) {
        return change.last.request < oldestCopy && change.last.order < oldestNew;
    });
}

void UnpaintedWindows::keepScreen(const std::vector<PixelRect>& hidden) {
    if (depth_ != 24) return;  // nothing is compared
    const std::vector<PixelRect> places = joinedPlaces(hidden, area_);
    std::vector<Kept> kept(places.size());
    std::vector<bool> taken(kept_.size(), false);
    // A place kept as it is needs no new copy while the screen did not change there.
    for (std::size_t i = 0; i < places.size(); ++i)
        for (std::size_t old = 0; old < kept_.size(); ++old)
            if (!taken[old] && kept_[old].rect == places[i]) {
                taken[old] = true;
                kept[i] = std::move(kept_[old]);
                break;
            }
    // The pixmaps of the places that went serve places of their size.
    std::vector<std::pair<PixelRect, xcb_pixmap_t>> spare;
    for (std::size_t old = 0; old < kept_.size(); ++old)
        if (!taken[old] && kept_[old].pixmap) spare.emplace_back(kept_[old].rect, kept_[old].pixmap);
    for (std::size_t i = 0; i < places.size(); ++i) {
        Kept& place = kept[i];
        place.rect = places[i];
        if (place.pixmap && !changedSince(place)) continue;
        if (!place.pixmap) {
            const auto same = std::find_if(spare.begin(), spare.end(), [&](const auto& free) {
                return free.first.width == place.rect.width && free.first.height == place.rect.height;
            });
            if (same != spare.end()) {
                place.pixmap = same->second;
                spare.erase(same);
            } else {
                place.pixmap = xcb_generate_id(c_);
                xcb_create_pixmap(c_, static_cast<std::uint8_t>(depth_), place.pixmap, root_,
                                  static_cast<std::uint16_t>(place.rect.width),
                                  static_cast<std::uint16_t>(place.rect.height));
            }
        }
        const auto copy = xcb_copy_area(c_, root_, place.pixmap, gc_, static_cast<std::int16_t>(place.rect.x),
                                        static_cast<std::int16_t>(place.rect.y), 0, 0,
                                        static_cast<std::uint16_t>(place.rect.width),
                                        static_cast<std::uint16_t>(place.rect.height));
        place.copiedAt = requests_.widen(copy.sequence);
    }
    for (const auto& [rect, pixmap] : spare) xcb_free_pixmap(c_, pixmap);
    kept_ = std::move(kept);
    forgetOldChanges();
}

void UnpaintedWindows::newPicture(xcb_window_t window, std::uint64_t request, bool moved) {
    const Moment at = moment(request);
    // A second new picture, or a move, before the window was looked at: what it copied, and
    // where, is not known.
    if (auto pending = new_.find(window); pending != new_.end()) {
        pending->second.knownScreen = false;
        return;
    }
    if (moved) return;
    forget(window);
    new_[window] = New{true, at};
}

void UnpaintedWindows::begin(xcb_window_t window, const New& news, const PixelRect& outer,
                             const std::vector<PixelRect>& hidden, const Screen& screen) {
    if (depth_ != 24) return;  // pixels of other depths are not compared
    std::vector<Part> parts;
    std::optional<Children> children;
    // Only what lay within hidden places is followed: elsewhere the screen shows the copy too.
    for (const PixelRect& place : joinedPlaces(hidden, area_)) {
        const PixelRect box = intersection(place, outer);
        if (box.width <= 0 || box.height <= 0) continue;
        std::vector<std::uint32_t> pixels = copyWithin(window, news, outer, box, screen, children);
        if (std::none_of(pixels.begin(), pixels.end(), [](std::uint32_t pixel) { return pixel & kOpen; }))
            continue;
        const PixelRect relative{box.x - outer.x, box.y - outer.y, box.width, box.height};
        parts.push_back({relative, std::move(pixels), relative});
    }
    if (!parts.empty()) windows_[window] = std::move(parts);
    // The places of the windows inside, known from now on.
    if (auto moved = inside_.find(window); moved != inside_.end() && children)
        moved->second = children->windows;
}

UnpaintedWindows::Children UnpaintedWindows::windowsInside(xcb_window_t window) {
    Children result;
    auto tree = xcb::take(xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
    auto geometry = xcb::take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    if (!tree || !geometry) return result;
    result.border = geometry->border_width;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = std::min(xcb_query_tree_children_length(tree.get()), 0xffff);
    std::vector<xcb_get_geometry_cookie_t> cookies(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) cookies[i] = xcb_get_geometry(c_, children[i]);
    for (int i = 0; i < count; ++i)
        if (auto child = xcb::take(xcb_get_geometry_reply(c_, cookies[i], nullptr)))
            result.windows.push_back({children[i], child->x, child->y, child->width + 2 * child->border_width,
                                      child->height + 2 * child->border_width});
    return result;
}

std::vector<std::uint16_t> UnpaintedWindows::whichInside(const Children& children, const PixelRect& outer,
                                                         const PixelRect& box) {
    std::vector<std::uint16_t> at(static_cast<std::size_t>(box.width) * box.height, 0);
    // Bottom to top: a window covers those below it.
    for (std::size_t i = 0; i < children.windows.size(); ++i) {
        const Inside& child = children.windows[i];
        const PixelRect rect = intersection({outer.x + children.border + child.x,
                                             outer.y + children.border + child.y, child.width, child.height},
                                            box);
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                at[static_cast<std::size_t>(y - box.y) * box.width + (x - box.x)] =
                    static_cast<std::uint16_t>(i + 1);
    }
    return at;
}

void UnpaintedWindows::followMovesInside(xcb_window_t window, const PixelRect& outer, const PixelRect& box,
                                         const Children& children, const ShowsNow& showsNow,
                                         std::vector<std::uint32_t>& copy, std::vector<Known>& known) const {
    const auto before = inside_.find(window);
    if (before == inside_.end()) return;
    std::vector<std::uint16_t> at;
    const std::vector<std::uint32_t> unmoved = copy;
    const std::vector<Known> knownUnmoved = known;
    for (std::size_t k = 0; k < children.windows.size(); ++k) {
        const Inside& now = children.windows[k];
        const auto was = std::find_if(before->second.begin(), before->second.end(),
                                      [&](const Inside& inside) { return inside.window == now.window; });
        if (was == before->second.end()) continue;
        const int dx = now.x - was->x, dy = now.y - was->y;
        if (dx == 0 && dy == 0) continue;
        const std::vector<std::uint32_t>* shows = showsNow();
        if (!shows) return;
        if (at.empty()) at = whichInside(children, outer, box);
        // The pixels of the window whose copy is sure: how many show it where it lay, how many
        // where it lies now, taken along.
        int stayed = 0, taken = 0;
        const auto from = [&](std::size_t i) -> std::optional<std::size_t> {
            const int x = box.x + static_cast<int>(i % box.width) - dx,
                      y = box.y + static_cast<int>(i / box.width) - dy;
            if (x < box.x || x >= box.x + box.width || y < box.y || y >= box.y + box.height)
                return std::nullopt;
            const auto source = static_cast<std::size_t>(y - box.y) * box.width + (x - box.x);
            if (knownUnmoved[source] != sure) return std::nullopt;
            return source;
        };
        for (std::size_t i = 0; i < at.size(); ++i) {
            if (at[i] != k + 1 || knownUnmoved[i] != sure) continue;
            const std::uint32_t pixel = (*shows)[i] & 0xffffff;
            stayed += pixel == unmoved[i];
            if (const auto source = from(i)) taken += pixel == unmoved[*source];
        }
        if (taken <= stayed) continue;
        for (std::size_t i = 0; i < at.size(); ++i) {
            if (at[i] != k + 1 || knownUnmoved[i] == notFollowed) continue;
            if (const auto source = from(i)) {
                copy[i] = unmoved[*source];
                known[i] = sure;
            } else {
                known[i] = unknown;  // it came from where nothing was kept
            }
        }
    }
}

std::vector<UnpaintedWindows::Shown> UnpaintedWindows::oursShown(xcb_window_t window, const PixelRect& box,
                                                                 const Screen& screen) const {
    // Below this alpha (times its opacity) a pixel of ours changes what lies beneath by at most an
    // eighth: the copy there may well equal what the window itself showed before.
    constexpr double kStrong = 32.0 / 255;
    const auto count = static_cast<std::size_t>(box.width) * box.height;
    std::vector<Shown> shown(count, Shown::none);
    const auto show = [&](std::size_t i, Shown how) { shown[i] = std::max(shown[i], how); };
    const auto fill = [&](const PixelRect& rect, const std::function<bool(std::size_t)>& where) {
        const PixelRect within = intersection(rect, box);
        for (int y = within.y; y < within.y + within.height; ++y)
            for (int x = within.x; x < within.x + within.width; ++x)
                if (const auto i = static_cast<std::size_t>(y - box.y) * box.width + (x - box.x); where(i))
                    show(i, Shown::faintly);
    };
    const std::vector<int> topmost = topmostOthers(window, box, screen);
    for (std::size_t w = 0; w < screen.windows.size(); ++w) {
        const OnScreen& ours = screen.windows[w];
        if (!ours.keptOut || ours.opacity <= 0) continue;
        const auto index = static_cast<int>(w);
        // The room where a manager draws its shadow, over the windows beneath it.
        if (screen.compositing && ours.shadowed != ours.frame)
            fill(ours.shadowed, [&](std::size_t i) { return topmost[i] <= index; });
        const PixelRect under = intersection(ours.frame, box);
        if (under.width <= 0 || under.height <= 0) continue;
        // Within its shape, where its alpha shows it (a manager draws a 32-bit window by it; the
        // server shows its pixels as they are).
        std::vector<bool> inShape(static_cast<std::size_t>(under.width) * under.height, false);
        const xcb_xfixes_region_t shape = xcb_generate_id(c_);
        xcb_xfixes_create_region_from_window(c_, shape, ours.window, XCB_SHAPE_SK_BOUNDING);
        auto fetched =
            xcb::take(xcb_xfixes_fetch_region_reply(c_, xcb_xfixes_fetch_region(c_, shape), nullptr));
        xcb_xfixes_destroy_region(c_, shape);
        if (!fetched) std::fill(inShape.begin(), inShape.end(), true);  // cannot tell: all of it
        const xcb_rectangle_t* rects = fetched ? xcb_xfixes_fetch_region_rectangles(fetched.get()) : nullptr;
        for (int r = 0; fetched && r < xcb_xfixes_fetch_region_rectangles_length(fetched.get()); ++r) {
            const PixelRect rect =
                intersection({ours.frame.x + ours.border + rects[r].x,
                              ours.frame.y + ours.border + rects[r].y, rects[r].width, rects[r].height},
                             under);
            for (int y = rect.y; y < rect.y + rect.height; ++y)
                std::fill_n(inShape.begin() +
                                static_cast<std::ptrdiff_t>((y - under.y) * under.width + (rect.x - under.x)),
                            rect.width, true);
        }
        std::optional<std::vector<std::uint32_t>> image;
        const double opacity = screen.compositing ? ours.opacity : 1.0;
        if (screen.compositing && ours.depth == 32) {
            const xcb_pixmap_t its = xcb_generate_id(c_);
            xcb_composite_name_window_pixmap(c_, ours.window, its);
            image = readImage(c_, its,
                              {under.x - ours.frame.x, under.y - ours.frame.y, under.width, under.height});
            xcb_free_pixmap(c_, its);
        }
        for (int y = under.y; y < under.y + under.height; ++y)
            for (int x = under.x; x < under.x + under.width; ++x) {
                const auto k = static_cast<std::size_t>(y - under.y) * under.width + (x - under.x);
                const auto i = static_cast<std::size_t>(y - box.y) * box.width + (x - box.x);
                if (!inShape[k] || topmost[i] != index) continue;
                const double alpha = (image ? ((*image)[k] >> 24) / 255.0 : 1.0) * opacity;
                if (alpha > 0) show(i, alpha >= kStrong ? Shown::strongly : Shown::faintly);
            }
    }
    for (const PixelRect& place : screen.fading) fill(place, [](std::size_t) { return true; });
    return shown;
}

std::vector<std::uint32_t> UnpaintedWindows::copyWithin(xcb_window_t window, const New& news,
                                                        const PixelRect& outer, const PixelRect& box,
                                                        const Screen& screen,
                                                        std::optional<Children>& children) {
    const auto count = static_cast<std::size_t>(box.width) * box.height;
    std::vector<std::uint32_t> copy(count, 0);  // what the copy held there, as far as known
    std::vector<Known> known(count, notFollowed);
    // The screen kept when the server was last held, before the new picture (kOpen where none was
    // kept); where the window copied it (the screen known), `copy` holds it too.
    std::vector<std::uint32_t> keptScreen(count, kOpen);
    const std::vector<Shown> ours = oursShown(window, box, screen);
    for (std::size_t i = 0; i < count; ++i)
        if (ours[i] != Shown::none) known[i] = unknown;
    if (std::all_of(ours.begin(), ours.end(), [](Shown shown) { return shown == Shown::none; })) return {};

    // The screen kept before the new picture, except where it changed in between, and where it
    // did, the screen as it shows now.
    std::vector<std::uint32_t> after(count, kOpen);
    for (const Kept& kept : kept_) {
        const PixelRect within = intersection(kept.rect, box);
        if (!kept.pixmap || within.width <= 0) continue;
        const auto image = readImage(
            c_, kept.pixmap, {within.x - kept.rect.x, within.y - kept.rect.y, within.width, within.height});
        if (!image) continue;
        const std::vector<PixelRect> changed = changedBetween(news, kept, within);
        const auto screenNow =
            !changed.empty() && news.knownScreen ? readImage(c_, root_, within) : std::nullopt;
        for (int y = within.y; y < within.y + within.height; ++y)
            for (int x = within.x; x < within.x + within.width; ++x) {
                const auto i = static_cast<std::size_t>(y - box.y) * box.width + (x - box.x);
                const auto k = static_cast<std::size_t>(y - within.y) * within.width + (x - within.x);
                if (known[i] != unknown) continue;
                keptScreen[i] = (*image)[k] & 0xffffff;
                if (!news.knownScreen) continue;
                copy[i] = keptScreen[i];
                // Where ours showed only faintly, a window equal to the copy may show itself.
                if (ours[i] != Shown::strongly) continue;
                if (!inAny(changed, x, y))
                    known[i] = sure;
                else if (screenNow)
                    after[i] = (*screenNow)[k] & 0xffffff;
            }
    }
    // What the window shows now, read when first needed.
    std::optional<std::vector<std::uint32_t>> now;
    bool read = false;
    const auto current = [&]() -> const std::optional<std::vector<std::uint32_t>>& {
        if (!std::exchange(read, true)) {
            const xcb_pixmap_t pixmap = xcb_generate_id(c_);
            xcb_composite_name_window_pixmap(c_, window, pixmap);
            now = readImage(c_, pixmap, {box.x - outer.x, box.y - outer.y, box.width, box.height});
            xcb_free_pixmap(c_, pixmap);
        }
        return now;
    };
    const auto inside = [&]() -> const Children& {
        if (!children) children = windowsInside(window);
        return *children;
    };
    if (inside_.count(window))
        followMovesInside(
            window, outer, box, inside(), [&] { return current() ? &*now : nullptr; }, copy, known);

    const auto isSure = [&](std::size_t i) { return known[i] == sure; };
    if (std::all_of(known.begin(), known.end(), [](Known k) { return k == notFollowed || k == sure; })) {
        for (std::size_t i = 0; i < count; ++i)
            if (isSure(i)) copy[i] |= kOpen;
        return copy;
    }

    if (!current()) return {};
    std::vector<std::uint32_t> shows(count);
    std::transform(now->begin(), now->end(), shows.begin(),
                   [](std::uint32_t pixel) { return pixel & 0xffffff; });
    // Where ours lies over the window, the screen shows now ours over what lay beneath, and the
    // window copied the screen between the kept copy and now: where a pixel's copy is not known, one
    // that shows, channel by channel, something between the two (a manager's repaint that changed
    // nothing, a fade going on) likely shows its copy still; one that shows something else likely
    // was painted. (Where the window lies over ours, the screen shows the window itself now.)
    const std::vector<int> topmost = topmostOthers(window, box, screen);
    const auto it = std::find_if(screen.windows.begin(), screen.windows.end(),
                                 [&](const OnScreen& w) { return w.window == window; });
    // (Not among them: taken for the top-most.)
    const int itsIndex = it == screen.windows.end() ? static_cast<int>(screen.windows.size())
                                                    : static_cast<int>(it - screen.windows.begin());
    const auto between = [](std::uint32_t value, std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int v = static_cast<int>(value >> shift & 0xff), x = static_cast<int>(a >> shift & 0xff),
                      y = static_cast<int>(b >> shift & 0xff);
            if (v < std::min(x, y) - 2 || v > std::max(x, y) + 2) return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (known[i] != unknown || after[i] == kOpen || itsIndex >= topmost[i]) continue;
        if (between(shows[i], copy[i], after[i])) {
            known[i] = likely;
            copy[i] = shows[i];
        } else {
            known[i] = unlikely;
        }
    }
    compareWithKeptOut(window, box, screen, shows, keptScreen, copy, known);
    judgeStretches(window, box, inside(), whichInside(inside(), outer, box), ours, shows, copy, known);
    for (std::size_t i = 0; i < count; ++i) copy[i] = known[i] == notFollowed ? 0 : copy[i] | kOpen;
    return copy;
}

void UnpaintedWindows::compareWithKeptOut(xcb_window_t window, const PixelRect& box, const Screen& screen,
                                          const std::vector<std::uint32_t>& shows,
                                          const std::vector<std::uint32_t>& keptScreen,
                                          std::vector<std::uint32_t>& copy, std::vector<Known>& known) const {
    const std::vector<int> topmost = topmostOthers(window, box, screen);
    for (std::size_t w = 0; w < screen.windows.size(); ++w) {
        const OnScreen& top = screen.windows[w];
        const PixelRect under = intersection(top.frame, box);
        if (!top.keptOut || under.width <= 0) continue;
        const xcb_pixmap_t its = xcb_generate_id(c_);
        xcb_composite_name_window_pixmap(c_, top.window, its);
        const auto image =
            readImage(c_, its, {under.x - top.frame.x, under.y - top.frame.y, under.width, under.height});
        xcb_free_pixmap(c_, its);
        if (!image) continue;
        std::vector<std::pair<std::size_t, ShownRange>> ranges;  // of its pixels on top, by index in `box`
        for (int y = under.y; y < under.y + under.height; ++y)
            for (int x = under.x; x < under.x + under.width; ++x)
                if (const auto i = static_cast<std::size_t>(y - box.y) * box.width + (x - box.x);
                    topmost[i] == static_cast<int>(w))
                    if (const ShownRange range = shownRange(
                            (*image)[static_cast<std::size_t>(y - under.y) * under.width + (x - under.x)],
                            top, screen.compositing);
                        range.tells)
                        ranges.emplace_back(i, range);
        // A compositing manager may have drawn it fading in or out, so that the copy holds some of
        // it where this says it cannot: the screen kept before the new picture must have shown it nearly
        // everywhere as it shows now (its pulsing dot aside), else it tells nothing. Without a
        // manager the server shows it as it is; where another window covered it then, the copy
        // holds nothing of ours.
        const auto keptThere = std::count_if(ranges.begin(), ranges.end(),
                                             [&](const auto& at) { return keptScreen[at.first] != kOpen; });
        const auto agreeing = std::count_if(ranges.begin(), ranges.end(), [&](const auto& at) {
            return keptScreen[at.first] != kOpen && at.second.holds(keptScreen[at.first]);
        });
        if (screen.compositing && (keptThere == 0 || agreeing * 10 < keptThere * 9)) continue;
        for (const auto& [i, range] : ranges) {
            if (known[i] != unknown) continue;
            if (range.holds(shows[i])) {
                copy[i] = shows[i];
                known[i] = asKeptOut;
            } else {
                copy[i] = range.low;
                known[i] = unlikeKeptOut;
            }
        }
    }
}

// A stretch of pixels whose copy is not known for sure counts as painted when the pixels around it
// whose copy is sure nearly all show something else than their copy; where there are none, when
// nearly all of those within whose copy is likely, or bounded by a kept-out window that lay over
// it, show something else than that could be, and they are not too few for its size: a client
// paints what is exposed whole. Else it shows what it shows now until that changes (its copy, or
// what its client painted before it was looked at). A stretch ends where a window inside begins:
// a window manager's frame is painted at once while its client may not have painted; where
// nothing tells of a stretch of the frame, it is painted.
void UnpaintedWindows::judgeStretches(xcb_window_t window, const PixelRect& box, const Children& children,
                                      const std::vector<std::uint16_t>& windowAt,
                                      const std::vector<Shown>& ours, const std::vector<std::uint32_t>& shows,
                                      std::vector<std::uint32_t>& copy, std::vector<Known>& known) const {
    const std::size_t count = shows.size();
    const auto isSure = [&](std::size_t i) { return known[i] == sure; };
    const auto judged = [&](std::size_t i) { return known[i] != notFollowed && !isSure(i); };
    const auto clients = clients_.find(window);
    // Whether the stretch at `i` lies in a window manager's frame but not in a client it holds.
    const auto inFrameAround = [&](std::size_t i) {
        if (clients == clients_.end()) return false;
        if (windowAt[i] == 0) return true;
        const xcb_window_t inside = children.windows[windowAt[i] - 1].window;
        return std::find(clients->second.begin(), clients->second.end(), inside) == clients->second.end();
    };
    std::vector<bool> seen(count, false);
    std::vector<std::size_t> stretch, next;
    for (std::size_t first = 0; first < count; ++first) {
        if (!judged(first) || seen[first]) continue;
        // Votes of the pixels around whose copy is sure, and of those within.
        int painted[2] = {0, 0}, unpainted[2] = {0, 0};
        const auto vote = [&](std::size_t i, int sureness) {
            ++(shows[i] == copy[i] ? unpainted : painted)[sureness];
        };
        stretch.clear();
        next.assign(1, first);
        seen[first] = true;
        while (!next.empty()) {
            const std::size_t i = next.back();
            next.pop_back();
            stretch.push_back(i);
            if (known[i] == likely || known[i] == unlikely || known[i] == asKeptOut ||
                known[i] == unlikeKeptOut)
                vote(i, 1);
            const int x = static_cast<int>(i % box.width), y = static_cast<int>(i / box.width);
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                if (x + dx < 0 || x + dx >= box.width || y + dy < 0 || y + dy >= box.height) continue;
                const std::size_t n = static_cast<std::size_t>(y + dy) * box.width + (x + dx);
                if (windowAt[n] != windowAt[i]) continue;
                if (isSure(n)) {
                    vote(n, 0);
                } else if (judged(n) && !seen[n]) {
                    seen[n] = true;
                    next.push_back(n);
                }
            }
        }
        const int votes = painted[0] + unpainted[0] > 0 ? 0 : 1;
        // Painted when nearly all say so, those within not too few for its size. Where nothing
        // says and ours showed only faintly over all of it, it is taken for painted: a copy there
        // differs little from what the window shows once painted, and only until its client
        // paints, while taking it for the copy would leave the window out for as long as it stays.
        const bool allFaint = std::all_of(stretch.begin(), stretch.end(),
                                          [&](std::size_t i) { return ours[i] != Shown::strongly; });
        const bool isPainted =
            painted[votes] + unpainted[votes] == 0
                ? inFrameAround(first) || allFaint
                : painted[votes] > 0 && painted[votes] >= 4 * unpainted[votes] &&
                      (votes == 0 || static_cast<std::size_t>(painted[votes]) * 16 >= stretch.size());
        for (const std::size_t i : stretch) {
            if (isPainted)
                known[i] = notFollowed;
            else if (unpainted[votes] > 0 || known[i] != unlikeKeptOut)
                copy[i] = shows[i];
            // else nothing says it shows its copy: the kept-out window's pixel stands for it
        }
    }
}

bool UnpaintedWindows::awaitsLook(const std::function<std::optional<PixelRect>(xcb_window_t)>& frame,
                                  const std::vector<PixelRect>& hidden) const {
    if (depth_ != 24) return false;
    for (const auto& [window, news] : new_)
        if (const std::optional<PixelRect> outer = frame(window))
            if (std::any_of(hidden.begin(), hidden.end(),
                            [&](const PixelRect& place) { return intersects(place, *outer); }))
                return true;
    return false;
}

void UnpaintedWindows::forget(xcb_window_t window) {
    new_.erase(window);
    windows_.erase(window);
}

void UnpaintedWindows::movedInto(xcb_window_t window, xcb_window_t parent, int x, int y) {
    std::vector<Inside>& inside = inside_[parent];
    std::erase_if(inside, [&](const Inside& known) { return known.window == window; });
    inside.push_back({window, x, y});
    std::vector<xcb_window_t>& clients = clients_[parent];
    if (std::find(clients.begin(), clients.end(), window) == clients.end()) clients.push_back(window);
}

void UnpaintedWindows::destroyed(xcb_window_t window) {
    forget(window);
    inside_.erase(window);
    clients_.erase(window);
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
