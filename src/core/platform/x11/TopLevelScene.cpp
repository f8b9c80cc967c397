#include "core/platform/x11/TopLevelScene.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/platform/common/MonotonicClock.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {

TopLevelScene::TopLevelScene(xcb_connection_t* connection, xcb::RequestNumbers& requests, xcb_window_t root,
                             const PixelRect& area, Exclusion exclusion, std::uint32_t rootEventMask)
    : c_(connection),
      requests_(requests),
      root_(root),
      area_(area),
      exclusion_(std::move(exclusion)),
      rootEventMask_(rootEventMask),
      unpainted_(connection, requests, root, area) {
    if (const auto* damage = xcb_get_extension_data(c_, &xcb_damage_id); damage && damage->present)
        damageNotify_ = static_cast<std::uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY);
    scratch_ = xcb_generate_id(c_);
    xcb_xfixes_create_region(c_, scratch_, 0, nullptr);
    opacityProperty_ = xcb::internAtom(c_, "_NET_WM_WINDOW_OPACITY");
    shadowProperty_ = xcb::internAtom(c_, "_COMPTON_SHADOW");
    frameExtentsProperty_ = xcb::internAtom(c_, "_NET_FRAME_EXTENTS");
    // Before the first read, so that no change after it goes unnoticed.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | rootEventMask_;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    refresh();
}

TopLevelScene::~TopLevelScene() {
    if (xcb_connection_has_error(c_)) return;
    for (const Watched& watched : watched_) xcb_damage_destroy(c_, watched.damage);
    xcb_xfixes_destroy_region(c_, scratch_);
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c_);
}

std::optional<std::uint32_t> TopLevelScene::handleEvent(const xcb_generic_event_t* event,
                                                        std::uint64_t request) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (damageNotify_ && type == damageNotify_) {
        const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        for (Watched& watched : watched_) {
            if (watched.damage != notify->damage) continue;
            watched.damaged = true;
            return notify->timestamp;
        }
        return std::nullopt;
    }
    switch (type) {
        case XCB_CONFIGURE_NOTIFY: {
            // A kept-out window that moves twice before the next refresh leaves two places: its
            // entry follows each move.
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // A mapped window that changes size gets a new picture, a copy of the screen again; one
            // that moves shows its copy elsewhere. One that is only restacked keeps both, and one
            // not mapped has no picture yet.
            Child* known = child(configure->window);
            Placement placement{configure->x, configure->y, configure->width, configure->height,
                                configure->border_width};
            placement.mapped = !known || known->placement.mapped;
            if (!known)
                unpainted_.newPicture(configure->window, request, true);
            else if (known->placement.mapped && known->placement.resized(placement))
                unpainted_.newPicture(configure->window, request);
            else if (known->placement.mapped && known->placement.moved(placement))
                unpainted_.newPicture(configure->window, request, true);
            // A notification sent before the tree was last read is in the read already.
            if (!known)
                lookNeeded_ = true;
            else if (request >= treeReadAt_) {
                known->placement = placement;
                restack(configure->window, configure->above_sibling);
            }
            auto top = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const TopLevel& t) { return t.window == configure->window; });
            if (top != windows_.end() && top->excluded &&
                (top->x != configure->x || top->y != configure->y || top->width != configure->width ||
                 top->height != configure->height || top->border != configure->border_width)) {
                vacate(configure->window);
                top->x = configure->x;
                top->y = configure->y;
                top->width = configure->width;
                top->height = configure->height;
                top->border = configure->border_width;
            }
            becomeStale();
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
            vacate(window);
            unpainted_.forget(window);
            if (Child* known = child(window); known && request >= treeReadAt_)
                known->placement.mapped = false;
            becomeStale();
            break;
        }
        case XCB_CREATE_NOTIFY: {
            const auto* create = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (create->parent == root_ && request >= treeReadAt_) {
                forgetChild(create->window);
                Child created;
                created.window = create->window;
                created.placement = {
                    create->x, create->y, create->width, create->height, create->border_width, false};
                tree_.push_back(created);  // a new window lies on top of its siblings
            }
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == root_) unpainted_.newPicture(map->window, request);
            if (Child* known = child(map->window); known && request >= treeReadAt_)
                known->placement.mapped = true;
            else if (!known)
                lookNeeded_ = true;
            becomeStale();
            break;
        }
        case XCB_GRAVITY_NOTIFY:
            lookNeeded_ = true;
            becomeStale();
            break;
        case XCB_CIRCULATE_NOTIFY: {
            const auto* circulate = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
            if (request >= treeReadAt_)
                restack(circulate->window, circulate->place == XCB_PLACE_ON_TOP ? kOnTop : XCB_NONE);
            becomeStale();
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            // The server has freed the window's damage object with it. A new window may get its
            // id at once, at the same place: that is a change all the same.
            const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            vacate(window);
            unpainted_.destroyed(window);
            forgetChild(window);
            marks_.erase(window);
            std::erase_if(watched_, [&](const Watched& watched) { return watched.window == window; });
            if (const TopLevel* top = find(window); top && !top->excluded) recordedWindowDestroyed_ = true;
            becomeStale();
            break;
        }
        case XCB_REPARENT_NOTIFY: {  // a client moved into or out of a frame: its frame's mark may change
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            unpainted_.forget(reparent->window);
            forgetChild(reparent->window);  // its size, as a child of the root, is not told
            if (child(reparent->parent))
                unpainted_.movedInto(reparent->window, reparent->parent, reparent->x, reparent->y);
            // The frame it moved into may carry another mark now; the others are read again at
            // the next look, and kept till then for a picture composed without one.
            marks_.erase(reparent->window);
            marks_.erase(reparent->parent);
            marksStale_ = true;
            lookNeeded_ = true;
            becomeStale();
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const xcb_atom_t atom = reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom;
            if (atom == exclusion_.property ||
                (atom == exclusion_.pidProperty && !exclusion_.processIDs.empty())) {
                // A window may have become one of ours: no picture is composed before it is looked at.
                marks_.clear();
                exclusionChanged_ = true;
                lookNeeded_ = true;
                becomeStale();
            } else if (atom == shadowProperty_ || atom == frameExtentsProperty_) {
                marksStale_ = true;
                lookNeeded_ = true;
                becomeStale();
            }
            if (atom == opacityProperty_) {
                lookNeeded_ = true;
                becomeStale();
            }
            break;
        }
        default:
            break;
    }
    return std::nullopt;
}

void TopLevelScene::vacate(xcb_window_t window) {
    const TopLevel* top = find(window);
    if (!top || !top->excluded) return;
    vacate(keptOutPlace(*top));
}

void TopLevelScene::vacate(const PixelRect& place, Settles settles) {
    // Without a manager the server paints the screen from the windows when it is read.
    if (!compositing_ || place.width <= 0 || place.height <= 0) return;
    Vacated vacated;
    vacated.rect = place;
    vacated.since = monotonicNanos();
    vacated.settles = settles;
    vacated_.push_back(vacated);
}

PixelRect TopLevelScene::withRoom(const PixelRect& rect) const {
    return {rect.x - margin_, rect.y - margin_, rect.width + 2 * margin_, rect.height + 2 * margin_};
}

PixelRect TopLevelScene::withItsRoom(const TopLevel& top) const {
    return top.shadowless ? top.outerFrame() : withRoom(top.outerFrame());
}

PixelRect TopLevelScene::keptOutPlace(const TopLevel& top) const {
    return intersection(withItsRoom(top), area_);
}

bool TopLevelScene::isOwn(xcb_window_t window) const {
    return std::find(exclusion_.ownWindows.begin(), exclusion_.ownWindows.end(), window) !=
           exclusion_.ownWindows.end();
}

void TopLevelScene::screenRepainted(const PixelRect& rect, std::uint64_t request) {
    unpainted_.screenChanged(rect, request);
    if (vacated_.empty() || !intersects(rect, area_)) return;
    // What a compositing manager draws within a kept-out window's own place is that window.
    if (std::any_of(windows_.begin(), windows_.end(),
                    [&](const TopLevel& top) { return top.excluded && contains(keptOutPlace(top), rect); }))
        return;
    const std::int64_t now = monotonicNanos();
    for (Vacated& place : vacated_)
        if (intersects(place.rect, rect)) place.drawnAt = now;
}

void TopLevelScene::setCompositing(bool compositing, int margin) {
    const bool atStart = !compositingKnown_;
    compositingKnown_ = true;
    if (compositing == compositing_ && margin == margin_) return;
    if (compositing) {
        compositing_ = true;
        margin_ = margin;
        // A manager drawing from before the scene began has shown what the server did before once
        // it caught up, but may still be fading out a window that closed just before, one kept out
        // too (whether one lies over the area now or not); one that starts now may fade every
        // window in.
        if (atStart)
            vacate(area_, Settles::onLook);
        else if (keptOutOver_)
            vacate(area_);
        return;
    }
    // The server paints the screen from the windows from now on, when it is read: nothing of
    // what the manager drew stays.
    compositing_ = false;
    margin_ = 0;
    vacated_.clear();
}

bool TopLevelScene::waitsForManager(std::int64_t time) const {
    return std::any_of(vacated_.begin(), vacated_.end(),
                       [&](const Vacated& place) { return place.caughtUpAt == 0 && place.since <= time; });
}

void TopLevelScene::managerCaughtUp(std::int64_t requestedAt) {
    const std::int64_t now = monotonicNanos();
    for (Vacated& place : vacated_)
        if (place.caughtUpAt == 0 && place.since <= requestedAt) place.caughtUpAt = now;
}

void TopLevelScene::managerBehind() {
    const bool untrusted = std::any_of(vacated_.begin(), vacated_.end(), [&](const Vacated& place) {
        return place.rect == area_ && place.caughtUpAt == 0;
    });
    if (compositing_ && !untrusted) vacate(area_, Settles::onCatchUp);
}

std::optional<std::int64_t> TopLevelScene::startAwaitsLook() const {
    for (const Vacated& place : vacated_)
        if (place.settles == Settles::onLook && place.caughtUpAt != 0) return place.caughtUpAt;
    return std::nullopt;
}

bool TopLevelScene::startToBeLookedAt() const {
    return std::any_of(vacated_.begin(), vacated_.end(),
                       [](const Vacated& place) { return place.settles == Settles::onLook; });
}

void TopLevelScene::startLookedAt(const std::vector<PixelRect>& changed) {
    const auto start = std::find_if(vacated_.begin(), vacated_.end(), [](const Vacated& place) {
        return place.settles == Settles::onLook && place.caughtUpAt != 0;
    });
    if (start == vacated_.end()) return;
    Vacated drawing = *start;
    vacated_.erase(start);
    drawing.settles = Settles::whenStill;
    drawing.drawnAt = monotonicNanos();
    for (const PixelRect& rect : changed) {
        drawing.rect = intersection(withRoom(rect), area_);
        if (drawing.rect.width > 0) vacated_.push_back(drawing);
    }
}

std::vector<PixelRect> TopLevelScene::keptOutPlaces() const {
    std::vector<PixelRect> places;
    for (const TopLevel& top : windows_)
        if (top.excluded) places.push_back(keptOutPlace(top));
    return places;
}

std::vector<PixelRect> TopLevelScene::hidden() {
    // How long it must not have drawn in a place for a fade there to be over (it draws
    // a step every 10-20 ms), and how long after catching up it is trusted to have finished
    // whatever it draws there (a window that keeps changing beneath keeps it drawing).
    constexpr std::int64_t kStillAfterDrawing = 150'000'000;
    constexpr std::int64_t kSettleLimit = 600'000'000;
    const std::int64_t now = monotonicNanos();
    std::erase_if(vacated_, [&](const Vacated& place) {
        if (place.caughtUpAt == 0) return false;
        switch (place.settles) {
            case Settles::onCatchUp:
                return true;
            case Settles::onLook:
                return false;
            case Settles::whenStill:
                break;
        }
        return now - std::max(place.caughtUpAt, place.drawnAt) >= kStillAfterDrawing ||
               now - place.caughtUpAt >= kSettleLimit;
    });
    return placesHidden(windows_);
}

std::vector<PixelRect> TopLevelScene::placesHidden(const std::vector<TopLevel>& windows) const {
    std::vector<PixelRect> result;
    for (const TopLevel& top : windows)
        if (top.excluded) result.push_back(keptOutPlace(top));
    for (const Vacated& place : vacated_) result.push_back(place.rect);
    for (const TopLevel& top : windows) {
        if (top.excluded) continue;
        for (const PixelRect& box : unpainted_.unpaintedPlaces(top.window))
            if (const PixelRect place =
                    intersection({top.x + box.x, top.y + box.y, box.width, box.height}, area_);
                place.width > 0)
                result.push_back(place);
    }
    return result;
}

std::vector<PixelRect> TopLevelScene::unpainted(const TopLevel& top, xcb_pixmap_t pixmap) {
    std::vector<PixelRect> result = unpainted_.lookAt(top.window, pixmap, top.depth);
    for (PixelRect& rect : result) {
        rect.x += top.x;
        rect.y += top.y;
    }
    return result;
}

std::optional<std::pair<int, int>> TopLevelScene::bareDesktopPoint() const {
    constexpr int kSteps = 8;
    for (int row = 0; row <= kSteps; ++row) {
        for (int column = 0; column <= kSteps; ++column) {
            const int x = area_.x + std::min(area_.width - 1, area_.width * column / kSteps);
            const int y = area_.y + std::min(area_.height - 1, area_.height * row / kSteps);
            const PixelRect point{x, y, 1, 1};
            if (std::none_of(windows_.begin(), windows_.end(),
                             [&](const TopLevel& top) { return intersects(top.outerFrame(), point); }))
                return std::pair{x, y};
        }
    }
    return std::nullopt;
}

std::vector<PixelRect> subtract(const PixelRect& from, const PixelRect& cut) {
    if (!intersects(from, cut)) return {from};
    const PixelRect inside = intersection(from, cut);
    std::vector<PixelRect> pieces;
    const int right = from.x + from.width, bottom = from.y + from.height;
    const int insideRight = inside.x + inside.width, insideBottom = inside.y + inside.height;
    if (inside.y > from.y) pieces.push_back({from.x, from.y, from.width, inside.y - from.y});
    if (insideBottom < bottom) pieces.push_back({from.x, insideBottom, from.width, bottom - insideBottom});
    if (inside.x > from.x) pieces.push_back({from.x, inside.y, inside.x - from.x, inside.height});
    if (insideRight < right) pieces.push_back({insideRight, inside.y, right - insideRight, inside.height});
    return pieces;
}

std::optional<bool> TopLevelScene::update(bool mayAsk, bool leaveNewPictures) {
    if (!stale_ && !newPicturesLeft_) return false;
    bool changed = false;
    if (stale_) {
        std::vector<TopLevel> windows;
        // Windows not looked at yet, left out beneath ours for this picture (see windowsFromTree).
        bool unknownLeftOut = false;
        if (needsLook()) {
            if (mayAsk) {
                windows = readWindows();
            } else if (leaveNewPictures && !exclusionChanged_) {
                windows = windowsFromTree(true);
                unknownLeftOut = true;
            } else {
                return std::nullopt;
            }
        } else {
            windows = windowsFromTree(false);
        }
        if (!mayAsk && !leaveNewPictures && unpainted_.awaitsLook(frameIn(windows), placesHidden(windows)))
            return std::nullopt;
        // Windows left unknown are looked at by the next refresh that may ask.
        stale_ = unknownLeftOut;
        windows_ = std::move(windows);
        std::vector<TopLevel> recorded;
        std::copy_if(windows_.begin(), windows_.end(), std::back_inserter(recorded),
                     [](const TopLevel& top) { return !top.excluded; });
        const bool keptOutOver = recorded.size() < windows_.size();
        changed = recorded != recorded_ || keptOutOver != keptOutOver_ || recordedWindowDestroyed_;
        changeReachedHidden_ = changed && changeReaches(recorded_, recorded, hidden());
        recorded_ = std::move(recorded);
        keptOutOver_ = keptOutOver;
        recordedWindowDestroyed_ = false;
    }
    // The new pictures within the hidden places are looked at once the server may be asked.
    newPicturesLeft_ = !mayAsk && unpainted_.awaitsLook(frameIn(windows_), hidden());
    if (!newPicturesLeft_) beginNewPictures();
    watchRecordedWindows();
    return changed;
}

std::function<std::optional<PixelRect>(xcb_window_t)> TopLevelScene::frameIn(
    const std::vector<TopLevel>& windows) {
    return [&windows](xcb_window_t window) -> std::optional<PixelRect> {
        const auto top = std::find_if(windows.begin(), windows.end(),
                                      [&](const TopLevel& t) { return t.window == window; });
        if (top == windows.end() || top->excluded) return std::nullopt;
        return top->outerFrame();
    };
}

void TopLevelScene::beginNewPictures() {
    UnpaintedWindows::Screen screen;
    screen.compositing = compositing_;
    for (const TopLevel& top : windows_)
        screen.windows.push_back({top.window, top.outerFrame(), top.border, top.excluded, top.depth,
                                  static_cast<double>(top.opacity) / TopLevel::kOpaque,
                                  top.excluded && compositing_ ? withItsRoom(top) : top.outerFrame()});
    for (const Vacated& place : vacated_) screen.fading.push_back(place.rect);
    unpainted_.beginNew(frameIn(windows_), hidden(), screen);
}

bool TopLevelScene::needsLook() const {
    if (lookNeeded_) return true;
    return std::any_of(tree_.begin(), tree_.end(), [&](const Child& c) {
        if (!c.placement.mapped) return false;
        if (!c.described) return true;
        return c.inputOutput && !isOwn(c.window) && intersects(area_, c.placement.outer()) &&
               !marks_.count(c.window);
    });
}

std::vector<TopLevel> TopLevelScene::windowsFromTree(bool unknownLeftOut) const {
    std::vector<TopLevel> result;
    for (const Child& c : tree_) {
        if (!c.placement.mapped || (c.described && !c.inputOutput) || isOwn(c.window) ||
            !intersects(area_, c.placement.outer()))
            continue;
        const auto mark = marks_.find(c.window);
        if (c.described && mark != marks_.end()) {
            result.push_back(topLevel(c, mark->second));
        } else if (unknownLeftOut) {
            // What it is (one of ours, its picture, its depth) only a look tells: it is left out
            // as ours are, what lies beneath it showing where it lies.
            Mark unknown;
            unknown.excluded = true;
            result.push_back(topLevel(c, unknown));
        }
    }
    return result;
}

TopLevel TopLevelScene::topLevel(const Child& c, const Mark& mark) {
    TopLevel top;
    top.window = c.window;
    top.x = c.placement.x;
    top.y = c.placement.y;
    top.width = c.placement.width;
    top.height = c.placement.height;
    top.border = c.placement.border;
    top.visual = c.visual;
    top.depth = c.depth;
    top.opacity = c.opacity;
    top.excluded = mark.excluded;
    top.shadowless = mark.excluded && mark.asksNoShadow && top.depth == 32;
    top.undrawn = mark.undrawn;
    return top;
}

TopLevelScene::Child* TopLevelScene::child(xcb_window_t window) {
    const auto it =
        std::find_if(tree_.begin(), tree_.end(), [&](const Child& c) { return c.window == window; });
    return it == tree_.end() ? nullptr : &*it;
}

void TopLevelScene::forgetChild(xcb_window_t window) {
    std::erase_if(tree_, [&](const Child& c) { return c.window == window; });
}

void TopLevelScene::restack(xcb_window_t window, xcb_window_t above) {
    const auto it =
        std::find_if(tree_.begin(), tree_.end(), [&](const Child& c) { return c.window == window; });
    if (it == tree_.end()) return;
    const Child moved = *it;
    tree_.erase(it);
    if (above == kOnTop) {
        tree_.push_back(moved);
        return;
    }
    if (above == XCB_NONE) {
        tree_.insert(tree_.begin(), moved);
        return;
    }
    const auto sibling =
        std::find_if(tree_.begin(), tree_.end(), [&](const Child& c) { return c.window == above; });
    if (sibling == tree_.end()) {
        tree_.push_back(moved);  // a sibling not known: where it lies is read again
        lookNeeded_ = true;
        return;
    }
    tree_.insert(sibling + 1, moved);
}

bool TopLevelScene::changeReaches(const std::vector<TopLevel>& before, const std::vector<TopLevel>& after,
                                  const std::vector<PixelRect>& places) const {
    const auto reaches = [&](const TopLevel& top) {
        const PixelRect room = withRoom(top.outerFrame());
        return std::any_of(places.begin(), places.end(),
                           [&](const PixelRect& place) { return intersects(place, room); });
    };
    const auto in = [](const std::vector<TopLevel>& list, xcb_window_t window) {
        return std::find_if(list.begin(), list.end(),
                            [&](const TopLevel& top) { return top.window == window; });
    };
    // Appeared, went or changed, as it was and as it is.
    for (const TopLevel& top : after) {
        const auto was = in(before, top.window);
        if (was == before.end() || *was != top)
            if (reaches(top) || (was != before.end() && reaches(*was))) return true;
    }
    for (const TopLevel& top : before)
        if (in(after, top.window) == after.end() && reaches(top)) return true;
    // Restacked: the windows both lists hold, in another order.
    std::vector<xcb_window_t> order, orderBefore;
    for (const TopLevel& top : after)
        if (in(before, top.window) != before.end()) order.push_back(top.window);
    for (const TopLevel& top : before)
        if (in(after, top.window) != after.end()) orderBefore.push_back(top.window);
    if (order == orderBefore) return false;
    return std::any_of(after.begin(), after.end(), reaches);
}

std::vector<TopLevel> TopLevelScene::readWindows() {
    std::vector<TopLevel> result;
    const auto treeQuestion = xcb_query_tree(c_, root_);
    const std::uint64_t readAt = requests_.widen(treeQuestion.sequence);
    auto tree = xcb::take(xcb_query_tree_reply(c_, treeQuestion, nullptr));
    if (!tree) return result;
    treeReadAt_ = readAt;
    lookNeeded_ = false;
    exclusionChanged_ = false;
    if (marksStale_) marks_.clear();
    marksStale_ = false;
    tree_.clear();
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t opacity;
    };
    // A window not looked at before reports changes of its properties from before its opacity is
    // read: one made translucent just after its map is then either in the read or told.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (int i = 0; i < count; ++i)
        if (!marks_.count(children[i]))
            xcb_change_window_attributes(c_, children[i], XCB_CW_EVENT_MASK, &mask);
    std::vector<Cookies> cookies(count);
    for (int i = 0; i < count; ++i)
        cookies[i] = {xcb_get_window_attributes(c_, children[i]), xcb_get_geometry(c_, children[i]),
                      xcb_get_property(c_, 0, children[i], opacityProperty_, XCB_ATOM_CARDINAL, 0, 1)};
    for (int i = 0; i < count; ++i) {
        auto attributes = xcb::take(xcb_get_window_attributes_reply(c_, cookies[i].attributes, nullptr));
        auto geometry = xcb::take(xcb_get_geometry_reply(c_, cookies[i].geometry, nullptr));
        auto opacity = xcb::take(xcb_get_property_reply(c_, cookies[i].opacity, nullptr));
        if (!attributes || !geometry) continue;
        Child read;
        read.window = children[i];
        read.placement = {geometry->x,
                          geometry->y,
                          geometry->width,
                          geometry->height,
                          geometry->border_width,
                          attributes->map_state != XCB_MAP_STATE_UNMAPPED};
        read.described = true;
        read.inputOutput = attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        read.visual = attributes->visual;
        read.depth = geometry->depth;
        if (opacity && opacity->format == 32 && xcb_get_property_value_length(opacity.get()) >= 4)
            read.opacity = *static_cast<const std::uint32_t*>(xcb_get_property_value(opacity.get()));
        tree_.push_back(read);
    }
    const auto shown = [&](const Child& c) {
        return c.placement.mapped && c.inputOutput && !isOwn(c.window) &&
               intersects(area_, c.placement.outer());
    };
    std::vector<xcb_window_t> unmarked;
    for (const Child& c : tree_)
        if (shown(c) && !marks_.count(c.window)) unmarked.push_back(c.window);
    readMarks(unmarked);
    for (const Child& c : tree_)
        if (shown(c)) result.push_back(topLevel(c, marks_.at(c.window)));
    return result;
}

// Remembered per window until a notification says its mark may have changed; from the first
// look on, the windows and their clients report changes of their properties. The questions about
// all the windows share two round trips however many there are (each window's own marks and its
// children; then the children's marks and the frames' geometry): a server busy with other
// clients may keep each round trip waiting tens of milliseconds, and windows asked about one by
// one held a picture for most of a second when a few appeared at once.
void TopLevelScene::readMarks(const std::vector<xcb_window_t>& windows) {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const auto askCarried = [&](xcb_window_t window) {
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        return CarriedQuestions{
            xcb::askProperty(c_, window, shadowProperty_), xcb::askProperty(c_, window, exclusion_.property),
            exclusion_.processIDs.empty() ? std::nullopt
                                          : xcb::askProperty(c_, window, exclusion_.pidProperty)};
    };
    struct Client {
        xcb_window_t window = 0;
        CarriedQuestions carried;
        xcb::PropertyQuestion extents;
        xcb_get_geometry_cookie_t geometry{};
    };
    struct Asked {
        xcb_window_t window = 0;
        CarriedQuestions carried;
        xcb_query_tree_cookie_t tree{};
        Mark mark;
        std::optional<xcb_get_geometry_cookie_t> geometry;  // a frame's, asked with its clients
        std::vector<Client> clients;
    };
    std::vector<Asked> asked;
    for (const xcb_window_t window : windows)
        if (!marks_.count(window) &&
            std::none_of(asked.begin(), asked.end(), [&](const Asked& a) { return a.window == window; }))
            asked.push_back({window, askCarried(window), xcb_query_tree(c_, window), {}, {}, {}});
    for (Asked& window : asked) {
        window.mark = carriedMark(window.carried);
        auto tree = xcb::take(xcb_query_tree_reply(c_, window.tree, nullptr));
        if (window.mark.excluded || !tree) continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            window.clients.push_back({children[i], askCarried(children[i]),
                                      xcb::askProperty(c_, children[i], frameExtentsProperty_),
                                      xcb_get_geometry(c_, children[i])});
        if (!window.clients.empty()) window.geometry = xcb_get_geometry(c_, window.window);
    }
    for (Asked& window : asked) {
        auto outer = window.geometry ? xcb::take(xcb_get_geometry_reply(c_, *window.geometry, nullptr))
                                     : xcb::Reply<xcb_get_geometry_reply_t>();
        // A client carrying the mark keeps its frame out; those after it are not looked at.
        for (const Client& client : window.clients) {
            const Mark carried = carriedMark(client.carried);
            const auto extents = xcb::propertyCardinals(c_, client.extents);
            auto inner = xcb::take(xcb_get_geometry_reply(c_, client.geometry, nullptr));
            if (window.mark.excluded) continue;
            window.mark.excluded = carried.excluded;
            window.mark.asksNoShadow = window.mark.asksNoShadow || carried.asksNoShadow;
            if (window.mark.undrawn == TopLevel::Edges{} && outer && inner)
                window.mark.undrawn = undrawnEdges(extents, *outer, *inner);
        }
        marks_[window.window] = window.mark;
    }
}

// A frame holding a client that names its decorations (`extents`): the frame's edges beyond
// them. (They stay as the frame is resized; a frame wider than that by more than a few dozen
// pixels is not one.)
TopLevel::Edges TopLevelScene::undrawnEdges(const std::vector<std::uint32_t>& extents,
                                            const xcb_get_geometry_reply_t& outer,
                                            const xcb_get_geometry_reply_t& inner) {
    if (extents.size() < 4) return {};
    const int clientRight = inner.x + inner.width + 2 * inner.border_width;
    const int clientBottom = inner.y + inner.height + 2 * inner.border_width;
    TopLevel::Edges edges{inner.x - static_cast<int>(extents[0]), inner.y - static_cast<int>(extents[2]),
                          outer.width - clientRight - static_cast<int>(extents[1]),
                          outer.height - clientBottom - static_cast<int>(extents[3])};
    constexpr int kMost = 64;
    for (const int edge : {edges.left, edges.top, edges.right, edges.bottom})
        if (edge < 0 || edge > kMost) return {};
    return edges;
}

TopLevelScene::Mark TopLevelScene::carriedMark(const CarriedQuestions& questions) {
    Mark mark;
    const auto shadow = xcb::propertyCardinals(c_, questions.shadow);
    mark.asksNoShadow = !shadow.empty() && shadow[0] == 0;
    const bool marked = xcb::propertyBytes(c_, questions.excluded).has_value();
    const auto pid = xcb::propertyCardinals(c_, questions.pid);
    mark.excluded = marked || (!pid.empty() &&
                               std::find(exclusion_.processIDs.begin(), exclusion_.processIDs.end(),
                                         static_cast<std::int64_t>(pid[0])) != exclusion_.processIDs.end());
    return mark;
}

// A new damage object starts with the whole window damaged; that is taken at once, so only
// what the window draws from then on counts (what it drew before is in the next frame, which
// the changed scene asks for anyway). A window destroyed meanwhile takes its damage object
// with it; the requests about it then fail harmlessly (errors arrive as events, left alone).
void TopLevelScene::watchRecordedWindows() {
    std::vector<xcb_window_t> wanted;
    if (composited())
        for (const TopLevel& top : recorded_) wanted.push_back(top.window);
    std::erase_if(watched_, [&](const Watched& watched) {
        if (std::find(wanted.begin(), wanted.end(), watched.window) != wanted.end()) return false;
        xcb_damage_destroy(c_, watched.damage);
        return true;
    });
    for (xcb_window_t window : wanted) {
        if (std::any_of(watched_.begin(), watched_.end(),
                        [&](const Watched& w) { return w.window == window; }))
            continue;
        Watched watched{window, xcb_generate_id(c_), false};
        xcb_damage_create(c_, watched.damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_damage_subtract(c_, watched.damage, XCB_NONE, XCB_NONE);
        watched_.push_back(watched);
    }
}

const TopLevel* TopLevelScene::find(xcb_window_t window) const {
    auto it =
        std::find_if(windows_.begin(), windows_.end(), [&](const TopLevel& t) { return t.window == window; });
    return it == windows_.end() ? nullptr : &*it;
}

bool TopLevelScene::recordedWindowsChanged(const std::vector<PixelRect>& hidden) {
    bool changed = false;
    // One scratch region serves every window that reaches past a hidden place: the server answers
    // each fetch before it takes the next subtraction.
    std::vector<std::pair<const TopLevel*, xcb_xfixes_fetch_region_cookie_t>> asked;
    for (Watched& watched : watched_) {
        if (!watched.damaged) continue;
        watched.damaged = false;
        const TopLevel* top = find(watched.window);
        if (!top) {
            xcb_damage_subtract(c_, watched.damage, XCB_NONE, XCB_NONE);
            changed = true;  // cannot tell: capture
            continue;
        }
        const PixelRect frame = top->outerFrame();
        const bool beneath = std::any_of(hidden.begin(), hidden.end(),
                                         [&](const PixelRect& place) { return intersects(place, frame); });
        const bool whollyBeneath = std::any_of(
            hidden.begin(), hidden.end(), [&](const PixelRect& place) { return contains(place, frame); });
        if (!beneath || whollyBeneath) {
            // Elsewhere the screen itself shows what it drew.
            xcb_damage_subtract(c_, watched.damage, XCB_NONE, XCB_NONE);
            changed = changed || whollyBeneath;
            continue;
        }
        xcb_damage_subtract(c_, watched.damage, XCB_NONE, scratch_);
        asked.emplace_back(top, xcb_xfixes_fetch_region(c_, scratch_));
    }
    for (const auto& [top, cookie] : asked) {
        auto fetched = xcb::take(xcb_xfixes_fetch_region_reply(c_, cookie, nullptr));
        if (!fetched) {
            changed = true;  // cannot tell: capture
            continue;
        }
        const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(fetched.get());
        const int count = xcb_xfixes_fetch_region_rectangles_length(fetched.get());
        // The damage lies in the window's own coordinates, from the inside of its border.
        const int originX = top->x + top->border, originY = top->y + top->border;
        for (int i = 0; i < count && !changed; ++i) {
            const PixelRect drawn{originX + rects[i].x, originY + rects[i].y, rects[i].width,
                                  rects[i].height};
            changed = std::any_of(hidden.begin(), hidden.end(),
                                  [&](const PixelRect& place) { return intersects(place, drawn); });
        }
    }
    return changed;
}

void TopLevelScene::dropDamage() {
    for (Watched& watched : watched_) {
        if (!watched.damaged) continue;
        watched.damaged = false;
        xcb_damage_subtract(c_, watched.damage, XCB_NONE, XCB_NONE);
    }
}

}  // namespace vistrel::platform
