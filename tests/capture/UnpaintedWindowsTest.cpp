// What the recording keeps of the screen where it leaves windows out, to recognise a window that
// still shows the copy of ours the server gave it (UnpaintedWindows), on the test X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TestScreen.h"
#include "core/platform/x11/TopLevelScene.h"
#include "core/platform/x11/UnpaintedWindows.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel {
namespace {

using platform::PixelRect;
namespace xcb = platform::xcb;

// A client that follows the screen within `area` as a recording that leaves windows out does:
// the root's children redirected, and the root's damage and its children's maps handed over in
// the order the server reported them; the screen kept while the server is held, after the
// notifications up to then were handed over and the windows mapped since begun.
class Follower {
public:
    explicit Follower(const PixelRect& area) {
        xcb_screen_t* screen = nullptr;
        connection_ = xcb::connect(&screen);
        c_ = connection_.get();
        root_ = screen->root;
        xcb::take(xcb_composite_query_version_reply(c_, xcb_composite_query_version(c_, 0, 4), nullptr));
        xcb::take(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
        xcb::take(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
        damageNotify_ = static_cast<std::uint8_t>(xcb_get_extension_data(c_, &xcb_damage_id)->first_event +
                                                  XCB_DAMAGE_NOTIFY);
        xcb_composite_redirect_subwindows(c_, root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_damage_create(c_, xcb_generate_id(c_), root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        kept_ = std::make_unique<platform::UnpaintedWindows>(c_, requests_, root_, area);
        roundTrip();
    }

    platform::UnpaintedWindows& kept() { return *kept_; }

    void roundTrip() {
        const auto question = xcb_get_input_focus(c_);
        requests_.widen(question.sequence);
        xcb::take(xcb_get_input_focus_reply(c_, question, nullptr));
    }
    // The window that will be mapped at `frame` (root pixels), to be begun once mapped.
    void expect(xcb_window_t window, const PixelRect& frame) { frames_[window] = frame; }
    // Keeps the screen within `place` as a tick does: after the notifications up to then were
    // handed over and the windows mapped meanwhile begun (`screen`: how the screen showed the
    // windows over the place). Other clients go on meanwhile.
    void keep(const PixelRect& place, const platform::UnpaintedWindows::Screen& screen) {
        follow();
        begin(place, screen);
        kept_->keepScreen({place});
        roundTrip();
    }
    // Keeps the screen within `place` before the notifications the server sent meanwhile are read:
    // they come after the copy, some of them telling of what happened before it.
    void keepBeforeReading(const PixelRect& place) { kept_->keepScreen({place}); }

    // Hands over the notifications the server sent before now.
    void follow() {
        roundTrip();
        while (auto* event = xcb_poll_for_event(c_)) handle(xcb::Reply<xcb_generic_event_t>(event).get());
    }
    // Hands over the notifications as they arrive until `seen` says the one awaited has come
    // (bounded: false when it did not).
    bool follow(const std::function<bool(const xcb_generic_event_t*)>& seen) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            while (auto* event = xcb_poll_for_event(c_)) {
                const xcb::Reply<xcb_generic_event_t> owned(event);
                handle(event);
                if (seen(event)) return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd connection{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&connection, 1, 50);
        }
    }
    // Until the root's damage has covered `rect`.
    bool followUntilRepainted(const PixelRect& rect) {
        std::vector<PixelRect> repainted;
        return follow([&](const xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != damageNotify_) return false;
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            repainted.push_back({notify->area.x, notify->area.y, notify->area.width, notify->area.height});
            for (int y = rect.y; y < rect.y + rect.height; ++y)
                for (int x = rect.x; x < rect.x + rect.width; ++x)
                    if (std::none_of(repainted.begin(), repainted.end(), [&](const PixelRect& r) {
                            return platform::intersects(r, {x, y, 1, 1});
                        }))
                        return false;
            return true;
        });
    }
    bool followUntilMapped(xcb_window_t window) {
        return follow([&](const xcb_generic_event_t* event) {
            return (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                   reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window;
        });
    }

    // How many pixels of `window` still show their copy of ours, as a composed picture would look
    // at it.
    int unpaintedPixels(xcb_window_t window, const PixelRect& place,
                        const platform::UnpaintedWindows::Screen& screen) {
        begin(place, screen);
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_composite_name_window_pixmap(c_, window, pixmap);
        int pixels = 0;
        for (const PixelRect& rect : kept_->lookAt(window, pixmap, 24)) pixels += rect.width * rect.height;
        xcb_free_pixmap(c_, pixmap);
        return pixels;
    }

private:
    void begin(const PixelRect& place, const platform::UnpaintedWindows::Screen& screen) {
        kept_->beginNew(
            [&](xcb_window_t w) -> std::optional<PixelRect> {
                const auto frame = frames_.find(w);
                if (frame == frames_.end()) return std::nullopt;
                return frame->second;
            },
            {place}, screen);
    }
    void handle(const xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == damageNotify_) {
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            kept_->screenChanged({notify->area.x, notify->area.y, notify->area.width, notify->area.height},
                                 requests_.of(event));
        } else if (type == XCB_MAP_NOTIFY) {
            kept_->newPicture(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window,
                              requests_.of(event));
        }
    }

    xcb::ConnectionPtr connection_;
    xcb_connection_t* c_ = nullptr;
    platform::xcb::RequestNumbers requests_;
    xcb_window_t root_ = 0;
    std::uint8_t damageNotify_ = 0;
    std::unordered_map<xcb_window_t, PixelRect> frames_;
    std::unique_ptr<platform::UnpaintedWindows> kept_;
};

// How the screen shows `windows` (bottom to top, the kept-out ones marked) without a compositing
// manager.
platform::UnpaintedWindows::Screen shownWithoutManager(
    const std::vector<std::pair<const test::TestWindow*, bool>>& windows) {
    platform::UnpaintedWindows::Screen screen;
    for (const auto& [window, keptOut] : windows) {
        const PixelRect frame = window->outerFrame();
        screen.windows.push_back({window->id(), frame, 0, keptOut, 24, 1, frame});
    }
    return screen;
}

// A window without a background mapped over ours and past it, while a window beneath ours
// changes: it holds a copy of the screen as it was at its map, ours in it. Where ours showed, it
// is unpainted until its client paints; beside ours, and where a recorded window lay over ours,
// the copy holds nothing of ours and nothing of it is followed.
TEST(UnpaintedWindows, AWindowMappedOverOursIsUnpaintedOnlyWhereOursShowedInItsCopy) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr PixelRect kArea{40, 640, 240, 160};
    const PixelRect place{kArea.x + 40, kArea.y + 30, 160, 100};
    const PixelRect oursRect{place.x + 40, place.y + 30, 80, 40};
    const PixelRect late{oursRect.x - 20, oursRect.y + 10, 60, 20};  // half over ours, half beside it
    const PixelRect overOurs{oursRect.x + 30, oursRect.y, 10, 40};   // a recorded window over ours
    constexpr std::uint32_t kBefore = 0x3c64a0, kAfter = 0xc89628, kOurs = 0xdc1e1e, kPainted = 0x28a03c;
    test::TestWindow beneath(place.x, place.y, place.width, place.height, kBefore >> 16, kBefore >> 8 & 0xff,
                             kBefore & 0xff);
    test::TestWindow ours(oursRect.x, oursRect.y, oursRect.width, oursRect.height, kOurs >> 16,
                          kOurs >> 8 & 0xff, kOurs & 0xff, true);
    test::TestWindow over(overOurs.x, overOurs.y, overOurs.width, overOurs.height, 0x28, 0x28, 0x28);
    const auto screen = shownWithoutManager({{&beneath, false}, {&ours, true}, {&over, false}});
    Follower follower(kArea);
    test::readStillScreen(oursRect.x, oursRect.y, 1, 1,
                          [&](const std::vector<std::uint32_t>& pixels) { return pixels.front() == kOurs; });
    follower.follow();
    follower.keep(place, screen);
    beneath.fill(kAfter >> 16, kAfter >> 8 & 0xff, kAfter & 0xff);
    ASSERT_TRUE(follower.followUntilRepainted(place));
    follower.keep(place, screen);

    const auto window = test::TestWindow::unpainted(late.x, late.y, late.width, late.height);
    follower.expect(window->id(), late);
    ASSERT_TRUE(follower.followUntilMapped(window->id()));
    ASSERT_EQ(test::readScreen(late.x, late.y, 1, 1).front(), kAfter) << "it holds the screen as it is";
    const PixelRect oursInIt = platform::intersection(late, oursRect);
    const int oursShown =
        oursInIt.width * oursInIt.height -
        platform::intersection(late, overOurs).width * platform::intersection(late, overOurs).height;
    EXPECT_EQ(follower.unpaintedPixels(window->id(), place, screen), oursShown)
        << "pixels of the window counted as unpainted: where ours showed in its copy";
    window->paint(kPainted >> 16, kPainted >> 8 & 0xff, kPainted & 0xff);
    ASSERT_TRUE(
        test::waitUntil([&] { return test::readScreen(oursInIt.x, oursInIt.y, 1, 1).front() == kPainted; },
                        std::chrono::seconds(10)));
    EXPECT_EQ(follower.unpaintedPixels(window->id(), place, screen), 0) << "once painted, none";
}

// A window mapped over ours where the screen keeps changing (the recorder bar's dot pulsing at
// every tick, the changes of a window beneath) holds what the screen showed at its map, which no
// copy kept shows where the dot changed in between. Whether its client has painted is told by
// the rest of it: one that painted at once (a terminal) is all painted, one that has not is all
// unpainted; so too when its map is read at the next copy, or only after it, and when ours was
// repainted whole without changing, or the dot changed again before it was looked at.
TEST(UnpaintedWindows, AWindowMappedWhileTheScreenChangesThereIsPaintedWholeOrNotAtAll) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr PixelRect kArea{40, 640, 240, 160};
    const PixelRect place{kArea.x + 40, kArea.y + 30, 120, 80};
    const PixelRect dot{place.x + 30, place.y + 30, 10, 10};
    const PixelRect late{place.x + 10, place.y + 10, 90, 60};
    constexpr std::uint32_t kOurs = 0x3c64a0, kPainted = 0x28a03c;
    // The dot's steps: each a colour of its own.
    const auto step = [](int i) { return std::uint32_t{0xc81e00} | static_cast<std::uint32_t>(20 * i) << 8; };
    enum class Map {
        afterTheCopy,
        readAtTheNextCopy,
        readAfterTheNextCopy,
        afterARepaintOfTheSame,
        beforeTheDotChangesAgain
    };
    struct Case {
        const char* name;
        Map map;
        bool paintsAtOnce;
    };
    const Case cases[] = {
        {"after the copy, painting at once", Map::afterTheCopy, true},
        {"after the copy", Map::afterTheCopy, false},
        {"read at the next copy, painting at once", Map::readAtTheNextCopy, true},
        {"read at the next copy", Map::readAtTheNextCopy, false},
        {"read after the next copy, painting at once", Map::readAfterTheNextCopy, true},
        {"read after the next copy", Map::readAfterTheNextCopy, false},
        {"after a repaint that changed nothing, painting at once", Map::afterARepaintOfTheSame, true},
        {"after a repaint that changed nothing", Map::afterARepaintOfTheSame, false},
        {"before the dot changes again", Map::beforeTheDotChangesAgain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWindow ours(place.x, place.y, place.width, place.height, kOurs >> 16, kOurs >> 8 & 0xff,
                              kOurs & 0xff, true);
        test::TestWindow pulsing(dot.x, dot.y, dot.width, dot.height, step(0) >> 16, step(0) >> 8 & 0xff,
                                 step(0) & 0xff, true);
        const auto screen = shownWithoutManager({{&ours, true}, {&pulsing, true}});
        int steps = 0;
        const auto pulse = [&] {
            const std::uint32_t colour = step(++steps);
            pulsing.fill(colour >> 16, colour >> 8 & 0xff, colour & 0xff);
        };
        Follower follower(kArea);
        test::readStillScreen(
            place.x, place.y, place.width, place.height,
            [&](const std::vector<std::uint32_t>& pixels) { return pixels.front() == kOurs; });
        follower.follow();
        follower.keep(place, screen);
        pulse();
        ASSERT_TRUE(follower.followUntilRepainted(dot));
        if (c.map == Map::afterARepaintOfTheSame) {
            follower.keep(place, screen);
            ours.fill(kOurs >> 16, kOurs >> 8 & 0xff, kOurs & 0xff);
            ASSERT_TRUE(follower.followUntilRepainted(place));
        }
        const auto window = test::TestWindow::unpainted(late.x, late.y, late.width, late.height);
        follower.expect(window->id(), late);
        const auto shown = shownWithoutManager({{&ours, true}, {&pulsing, true}, {window.get(), false}});
        if (c.paintsAtOnce) window->paint(kPainted >> 16, kPainted >> 8 & 0xff, kPainted & 0xff);
        if (c.map == Map::readAtTheNextCopy) follower.keep(place, shown);
        if (c.map == Map::readAfterTheNextCopy) follower.keepBeforeReading(place);
        if (c.map == Map::beforeTheDotChangesAgain) pulse();
        follower.follow();
        EXPECT_EQ(follower.unpaintedPixels(window->id(), place, shown),
                  c.paintsAtOnce ? 0 : late.width * late.height)
            << "pixels of the window counted as unpainted";
    }
}

// A connection's requests are numbered with 32 bits by xcb, and its events with 16 bits by the
// server: counted on, the numbers keep their order past every wrap, an event's number coming
// after a newer request's too.
TEST(RequestNumbers, KeepTheirOrderPastTheWrapOfThirtyTwoBits) {
    xcb::RequestNumbers requests;
    const std::pair<std::uint32_t, std::uint64_t> numbers[] = {
        {0x10, 0x10},
        {0x6000'0000, 0x6000'0000},
        {0xc000'0000, 0xc000'0000},
        {0xffff'fff0, 0xffff'fff0},
        {0x0000'0010, 0x1'0000'0010},  // past the wrap
        {0xffff'fffe, 0x0'ffff'fffe},  // an event sent before that request, read after it
        {0x0000'0020, 0x1'0000'0020},
        {0x6000'0000, 0x1'6000'0000},
        {0xc000'0000, 0x1'c000'0000},
        {0x0000'0005, 0x2'0000'0005},  // past the wrap again
    };
    for (const auto& [sequence, number] : numbers)
        EXPECT_EQ(requests.widen(sequence), number) << std::hex << sequence;
}

}  // namespace
}  // namespace vistrel
