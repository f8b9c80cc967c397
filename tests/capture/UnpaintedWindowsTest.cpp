// What the recording keeps of the screen where it leaves windows out, to recognise a window that
// has not painted yet (UnpaintedWindows), on the test X server: the kept copy follows the screen
// however many requests the connection has made since it was taken.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
// the root's children redirected, and the root's damage and its children's maps handed to the
// kept copy in the order the server reported them.
class Follower {
public:
    explicit Follower(const PixelRect& area) {
        xcb_screen_t* screen = nullptr;
        connection_ = xcb::connect(&screen);
        c_ = connection_.get();
        root_ = screen->root;
        xcb::take(xcb_composite_query_version_reply(c_, xcb_composite_query_version(c_, 0, 4), nullptr));
        xcb::take(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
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
    xcb_connection_t* connection() const { return c_; }

    void roundTrip() { xcb::take(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    // Keeps the screen within `place` now (as a tick does after it read the notifications).
    void keep(const PixelRect& place) {
        kept_->keepScreen({place});
        roundTrip();
    }

    // Requests that ask nothing, as a long recording of a still screen makes them.
    void makeRequests(int count) {
        for (int i = 0; i < count; ++i) xcb_no_operation(c_);
        roundTrip();
    }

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

    // Where `window` (a top-level one at `frame`) still shows its copy of the screen, as a
    // composed picture would look at it; `screen`: how the screen showed the windows over it.
    std::vector<PixelRect> unpainted(xcb_window_t window, const PixelRect& frame, const PixelRect& place,
                                     const platform::UnpaintedWindows::Screen& screen = {}) {
        kept_->beginNew(
            [&](xcb_window_t w) -> std::optional<PixelRect> {
                if (w != window) return std::nullopt;
                return frame;
            },
            {place}, screen);
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_composite_name_window_pixmap(c_, window, pixmap);
        std::vector<PixelRect> result = kept_->lookAt(window, pixmap, 24);
        xcb_free_pixmap(c_, pixmap);
        return result;
    }

private:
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
    xcb_window_t root_ = 0;
    std::uint8_t damageNotify_ = 0;
    xcb::RequestNumbers requests_;
    std::unique_ptr<platform::UnpaintedWindows> kept_;
};

// The place is kept, the connection makes many requests, the screen changes there (a window
// beneath repaints) and the place is kept again; then a window without a background is mapped
// over it and holds a copy of the screen as it is now: all of it counts as unpainted, however
// many requests came between the first copy and the change.
TEST(UnpaintedWindows, AWindowMappedOverAPlaceThatChangedCopiedItAsItIsAfterAnyNumberOfRequests) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr PixelRect kArea{40, 640, 240, 160};
    const PixelRect place{kArea.x + 40, kArea.y + 30, 120, 80};
    const PixelRect late{place.x + 20, place.y + 10, 60, 40};
    constexpr std::uint32_t kBefore = 0x3c64a0, kAfter = 0xc89628;
    const std::pair<const char*, int> cases[] = {
        {"a few", 100},
        {"past half the numbers of 16 bits", 40'000},
        {"past all the numbers of 16 bits and half of them again", 100'000},
    };
    for (const auto& [name, requests] : cases) {
        SCOPED_TRACE(std::string(name) + " (" + std::to_string(requests) + " requests)");
        test::TestWindow beneath(place.x, place.y, place.width, place.height, kBefore >> 16,
                                 kBefore >> 8 & 0xff, kBefore & 0xff);
        Follower follower(kArea);
        test::readStillScreen(
            place.x, place.y, place.width, place.height,
            [&](const std::vector<std::uint32_t>& pixels) { return pixels.front() == kBefore; });
        follower.follow();
        follower.kept().keepScreen({place});

        follower.makeRequests(requests);
        beneath.fill(kAfter >> 16, kAfter >> 8 & 0xff, kAfter & 0xff);
        ASSERT_TRUE(follower.followUntilRepainted(place));
        follower.kept().keepScreen({place});

        const auto window = test::TestWindow::unpainted(late.x, late.y, late.width, late.height);
        ASSERT_TRUE(follower.followUntilMapped(window->id()));
        ASSERT_EQ(test::readScreen(late.x, late.y, 1, 1).front(), kAfter) << "it holds the screen as it is";
        int pixels = 0;
        for (const PixelRect& rect : follower.unpainted(window->id(), late, place))
            pixels += rect.width * rect.height;
        EXPECT_EQ(pixels, late.width * late.height) << "pixels of the window counted as unpainted";
    }
}

// A window mapped where the screen keeps changing (the recorder bar's dot pulsing at every tick,
// the changes of a window beneath) holds what the screen showed at its map, which no copy kept
// shows where the dot changed in between. Whether its client has painted is told by the rest of
// it: one that painted at once (a terminal) is all painted, one that has not is all unpainted;
// so too when its map came just before a copy of the place (its notification read after it) or
// after a manager reported the whole place repainted without changing it, and, without a
// manager, when the dot kept out beneath it changed again before it was looked at.
TEST(UnpaintedWindows, AWindowMappedWhileTheScreenChangesThereIsPaintedWholeOrNotAtAll) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    constexpr PixelRect kArea{40, 640, 240, 160};
    const PixelRect place{kArea.x + 40, kArea.y + 30, 120, 80};
    const PixelRect dot{place.x + 30, place.y + 30, 10, 10};
    const PixelRect late{place.x + 10, place.y + 10, 90, 60};
    constexpr std::uint32_t kBeneath = 0x3c64a0, kPainted = 0x28a03c;
    // The dot's steps: each a colour of its own.
    const auto step = [](int i) { return std::uint32_t{0xc81e00} | static_cast<std::uint32_t>(20 * i) << 8; };
    enum class Map { afterTheCopy, justBeforeTheCopy, afterARepaintOfTheSame, overTheDotKeptOut };
    struct Case {
        const char* name;
        Map map;
        bool paintsAtOnce;
    };
    const Case cases[] = {
        {"after the copy, painting at once", Map::afterTheCopy, true},
        {"after the copy", Map::afterTheCopy, false},
        {"just before the copy, painting at once", Map::justBeforeTheCopy, true},
        {"just before the copy", Map::justBeforeTheCopy, false},
        {"after a repaint that changed nothing, painting at once", Map::afterARepaintOfTheSame, true},
        {"after a repaint that changed nothing", Map::afterARepaintOfTheSame, false},
        {"over the dot kept out, which changes on", Map::overTheDotKeptOut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWindow beneath(place.x, place.y, place.width, place.height, kBeneath >> 16,
                                 kBeneath >> 8 & 0xff, kBeneath & 0xff);
        test::TestWindow pulsing(dot.x, dot.y, dot.width, dot.height, step(0) >> 16, step(0) >> 8 & 0xff,
                                 step(0) & 0xff);
        int steps = 0;
        const auto pulse = [&] {
            const std::uint32_t colour = step(++steps);
            pulsing.fill(colour >> 16, colour >> 8 & 0xff, colour & 0xff);
        };
        Follower follower(kArea);
        test::readStillScreen(
            place.x, place.y, place.width, place.height,
            [&](const std::vector<std::uint32_t>& pixels) { return pixels.front() == kBeneath; });
        follower.follow();
        follower.keep(place);
        pulse();
        ASSERT_TRUE(follower.followUntilRepainted(dot));
        if (c.map == Map::afterARepaintOfTheSame) {
            follower.keep(place);
            beneath.fill(kBeneath >> 16, kBeneath >> 8 & 0xff, kBeneath & 0xff);
            ASSERT_TRUE(follower.followUntilRepainted(place));
        }
        const auto window = test::TestWindow::unpainted(late.x, late.y, late.width, late.height);
        if (c.paintsAtOnce) window->paint(kPainted >> 16, kPainted >> 8 & 0xff, kPainted & 0xff);
        // The copy after the map, asked for before its notification was read.
        if (c.map == Map::justBeforeTheCopy) follower.keep(place);
        if (c.map == Map::overTheDotKeptOut) pulse();
        ASSERT_TRUE(follower.followUntilMapped(window->id()));
        follower.follow();
        platform::UnpaintedWindows::Screen screen;
        if (c.map == Map::overTheDotKeptOut) screen.windows.push_back({pulsing.id(), dot, true});
        int pixels = 0;
        for (const PixelRect& rect : follower.unpainted(window->id(), late, place, screen))
            pixels += rect.width * rect.height;
        EXPECT_EQ(pixels, c.paintsAtOnce ? 0 : late.width * late.height)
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
