// While a recording leaves a window of ours out and another client's windows come, go and move
// beneath it, the recording holds the X server only for the server's own drawing of a picture:
// between its GrabServer and its UngrabServer it asks nothing that waits for an answer but the one
// round trip that brings the notifications up to the hold, and reads no pixels. Every other
// client of the desktop waits for as long as the server is held. The requests are those the
// server itself records of each client (the RECORD extension).
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/record.h>
#include <xcb/render.h>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "PrivateDisplay.h"
#include "TestScreen.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel {
namespace {
namespace held {

using namespace std::chrono_literals;
using platform::PixelRect;
namespace xcb = platform::xcb;

constexpr PixelRect kHeldRecorded{0, 0, 960, 640};
constexpr PixelRect kHeldOurs{180, 120, 600, 400};

// What one client asked of the server while it held it, hold after hold.
struct Holds {
    int count = 0;
    int roundTrips = 0;                        // GetInputFocus, the round trip allowed per hold
    std::vector<std::string> waitingRequests;  // any other request answered by a reply, by name
};

// The requests with replies among the core protocol's, by opcode (GetInputFocus aside).
const std::map<int, const char*>& coreRequestsWithReplies() {
    static const std::map<int, const char*> names{{3, "GetWindowAttributes"},
                                                  {14, "GetGeometry"},
                                                  {15, "QueryTree"},
                                                  {16, "InternAtom"},
                                                  {17, "GetAtomName"},
                                                  {20, "GetProperty"},
                                                  {21, "ListProperties"},
                                                  {23, "GetSelectionOwner"},
                                                  {26, "GrabPointer"},
                                                  {31, "GrabKeyboard"},
                                                  {38, "QueryPointer"},
                                                  {39, "GetMotionEvents"},
                                                  {40, "TranslateCoordinates"},
                                                  {44, "QueryKeymap"},
                                                  {47, "QueryFont"},
                                                  {48, "QueryTextExtents"},
                                                  {49, "ListFonts"},
                                                  {50, "ListFontsWithInfo"},
                                                  {52, "GetFontPath"},
                                                  {73, "GetImage"},
                                                  {83, "ListInstalledColormaps"},
                                                  {84, "AllocColor"},
                                                  {85, "AllocNamedColor"},
                                                  {86, "AllocColorCells"},
                                                  {87, "AllocColorPlanes"},
                                                  {91, "QueryColors"},
                                                  {92, "LookupColor"},
                                                  {97, "QueryBestSize"},
                                                  {98, "QueryExtension"},
                                                  {99, "ListExtensions"},
                                                  {101, "GetKeyboardMapping"},
                                                  {103, "GetKeyboardControl"},
                                                  {106, "GetPointerControl"},
                                                  {108, "GetScreenSaver"},
                                                  {110, "ListHosts"},
                                                  {116, "SetPointerMapping"},
                                                  {117, "GetPointerMapping"},
                                                  {118, "SetModifierMapping"},
                                                  {119, "GetModifierMapping"}};
    return names;
}

constexpr std::uint8_t kGrabServer = 36, kUngrabServer = 37, kGetInputFocus = 43;
// What a recorded reply of the RECORD extension holds: requests of a client, or the end.
constexpr std::uint8_t kFromClient = 1, kEndOfData = 5;

// The extension requests a picture's drawing may send while the server is held: those that ask
// nothing back. Any other request of an extension counts as one that waits.
class ExtensionRequests {
public:
    explicit ExtensionRequests(xcb_connection_t* c) {
        add(c, &xcb_composite_id, "Composite", {1, 2, 3, 4, 5, 6, 8});
        add(c, &xcb_damage_id, "Damage", {1, 2, 3, 4});
        add(c, &xcb_xfixes_id, "XFixes",
            {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22});
        add(c, &xcb_render_id, "Render",
            {4, 5, 6, 7, 8, 10, 11, 17, 18, 19, 20, 22, 23, 24, 25, 26, 28, 30, 31, 32, 33, 34, 35, 36});
        add(c, &xcb_shape_id, "Shape", {1, 2, 3, 4, 6});
        add(c, &xcb_shm_id, "MIT-SHM", {1, 2, 3, 5, 6});
    }
    // Empty when the request asks nothing back; else its name.
    std::string waiting(std::uint8_t major, std::uint8_t minor) const {
        const auto found = extensions_.find(major);
        if (found == extensions_.end())
            return "extension " + std::to_string(major) + " request " + std::to_string(minor);
        if (found->second.second.count(minor)) return {};
        return found->second.first + " request " + std::to_string(minor);
    }

private:
    void add(xcb_connection_t* c, xcb_extension_t* id, const std::string& name, std::set<int> withoutReply) {
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, id);
        if (data && data->present) extensions_[data->major_opcode] = {name, std::move(withoutReply)};
    }
    std::map<int, std::pair<std::string, std::set<int>>> extensions_;
};

// Records what every client asks of the server for as long as it lives; `holds` tells, for the
// clients of this process (found through the X-Resource extension), what each asked while it
// held the server.
class RequestRecord {
public:
    RequestRecord() : control_(xcb_connect(nullptr, nullptr)), data_(xcb_connect(nullptr, nullptr)) {
        xcb::take(
            xcb_record_query_version_reply(control_, xcb_record_query_version(control_, 1, 13), nullptr));
        xcb::take(xcb_res_query_version_reply(control_, xcb_res_query_version(control_, 1, 2), nullptr));
        extensions_ = std::make_unique<ExtensionRequests>(control_);
        context_ = xcb_generate_id(control_);
        xcb_record_range_t range{};
        range.core_requests.first = 1;
        range.core_requests.last = 127;
        range.ext_requests.major.first = 128;
        range.ext_requests.major.last = 255;
        range.ext_requests.minor.first = 0;
        range.ext_requests.minor.last = 255;
        const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
        error_ = xcb_request_check(
            control_, xcb_record_create_context_checked(control_, context_, 0, 1, 1, &everyone, &range));
        if (error_) return;
        reader_ = std::thread([this] {
            const auto cookie = xcb_record_enable_context(data_, context_);
            while (auto* reply = xcb_record_enable_context_reply(data_, cookie, nullptr)) {
                const bool ended = reply->category == kEndOfData;
                if (reply->category == kFromClient)
                    take(reply->xid_base, xcb_record_enable_context_data(reply),
                         static_cast<std::size_t>(xcb_record_enable_context_data_length(reply)));
                std::free(reply);
                if (ended) break;
            }
        });
    }
    ~RequestRecord() {
        if (reader_.joinable()) {
            xcb_record_disable_context(control_, context_);
            xcb_flush(control_);
            reader_.join();
            xcb_record_free_context(control_, context_);
        }
        xcb_disconnect(data_);
        xcb_disconnect(control_);
    }
    RequestRecord(const RequestRecord&) = delete;
    RequestRecord& operator=(const RequestRecord&) = delete;

    bool recording() const { return !error_ && !xcb_connection_has_error(control_); }

    // What this process's clients asked while they held the server (the clients still connected).
    Holds ofThisProcess() {
        std::vector<std::uint32_t> clients;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [client, holds] : holds_) clients.push_back(client);
        }
        Holds all;
        for (const std::uint32_t client : clients) {
            if (processOf(client) != getpid()) continue;
            std::lock_guard lock(mutex_);
            const Holds& holds = holds_[client];
            all.count += holds.count;
            all.roundTrips += holds.roundTrips;
            all.waitingRequests.insert(all.waitingRequests.end(), holds.waitingRequests.begin(),
                                       holds.waitingRequests.end());
        }
        return all;
    }

private:
    struct Client {
        bool holding = false;
        int roundTripsThisHold = 0;
    };

    // The requests one client sent, whole ones after one another.
    void take(std::uint32_t client, const std::uint8_t* bytes, std::size_t length) {
        std::lock_guard lock(mutex_);
        Client& state = clients_[client];
        Holds& holds = holds_[client];
        std::size_t at = 0;
        while (at + 4 <= length) {
            const std::uint8_t opcode = bytes[at], minor = bytes[at + 1];
            std::uint16_t words16;
            std::memcpy(&words16, bytes + at + 2, 2);
            std::size_t size = static_cast<std::size_t>(words16) * 4;
            if (words16 == 0 && at + 8 <= length) {  // BIG-REQUESTS: the length follows
                std::uint32_t words32;
                std::memcpy(&words32, bytes + at + 4, 4);
                size = static_cast<std::size_t>(words32) * 4;
            }
            if (size == 0) break;
            if (opcode == kGrabServer) {
                state.holding = true;
                state.roundTripsThisHold = 0;
                ++holds.count;
            } else if (opcode == kUngrabServer) {
                state.holding = false;
            } else if (state.holding) {
                if (opcode == kGetInputFocus) {
                    if (++state.roundTripsThisHold > 1)
                        holds.waitingRequests.push_back("a second GetInputFocus");
                    ++holds.roundTrips;
                } else if (opcode < 128) {
                    const auto named = coreRequestsWithReplies().find(opcode);
                    if (named != coreRequestsWithReplies().end())
                        holds.waitingRequests.push_back(named->second);
                } else if (std::string name = extensions_->waiting(opcode, minor); !name.empty()) {
                    holds.waitingRequests.push_back(name);
                }
            }
            at += size;
        }
    }

    pid_t processOf(std::uint32_t client) {
        xcb_res_client_id_spec_t spec{client, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        auto reply = xcb::take(
            xcb_res_query_client_ids_reply(control_, xcb_res_query_client_ids(control_, 1, &spec), nullptr));
        if (!reply) return -1;
        for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
             xcb_res_client_id_value_next(&ids))
            if (ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID && ids.data->length == 4)
                return static_cast<pid_t>(*xcb_res_client_id_value_value(ids.data));
        return -1;
    }

    xcb_connection_t* control_;
    xcb_connection_t* data_;
    xcb_generic_error_t* error_ = nullptr;
    xcb_record_context_t context_ = 0;
    std::unique_ptr<ExtensionRequests> extensions_;
    std::thread reader_;
    std::mutex mutex_;
    std::map<std::uint32_t, Client> clients_;
    std::map<std::uint32_t, Holds> holds_;
};

// Another client's windows beneath ours, as long as the value lives: every few milliseconds a
// handful mapped at the bottom of the stack and the ones before destroyed, and one moved.
class WindowsComingAndGoing {
public:
    WindowsComingAndGoing() : c_(xcb_connect(nullptr, nullptr)) {
        worker_ = std::thread([this] {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
            std::vector<xcb_window_t> shown;
            const xcb_window_t moving = map(screen, kHeldOurs.x, kHeldOurs.y, 300, 200, 0x3a7bd5);
            for (unsigned step = 0; !stop_; ++step) {
                for (const xcb_window_t window : shown) xcb_destroy_window(c_, window);
                shown.clear();
                for (unsigned i = 0; i < 4; ++i) {
                    const int offset = static_cast<int>((step * 7 + i * 23) % 200);
                    shown.push_back(map(screen, kHeldOurs.x - 40 + offset, kHeldOurs.y - 30 + offset / 2, 240,
                                        160, (step * 40 + i * 9000) & 0xffffff));
                }
                const std::uint32_t place[] = {
                    static_cast<std::uint32_t>(kHeldOurs.x + static_cast<int>(step % 200)),
                    static_cast<std::uint32_t>(kHeldOurs.y + 100)};
                xcb_configure_window(c_, moving, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
                std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~WindowsComingAndGoing() {
        stop_ = true;
        worker_.join();
        xcb_disconnect(c_);
    }
    WindowsComingAndGoing(const WindowsComingAndGoing&) = delete;
    WindowsComingAndGoing& operator=(const WindowsComingAndGoing&) = delete;

private:
    xcb_window_t map(const xcb_screen_t* screen, int x, int y, int width, int height, std::uint32_t colour) {
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {colour, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        xcb_map_window(c_, window);
        return window;
    }

    xcb_connection_t* c_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

class ServerHeld : public ::testing::TestWithParam<test::Desktop> {};

TEST_P(ServerHeld, OnlyForTheServersOwnDrawing) {
    if (!test::useXServer()) GTEST_SKIP() << "needs the X server of scripts/test";
    test::PrivateDisplay display(test::displayOptions(GetParam(), 1280, 800));
    ASSERT_FALSE(display.name().empty()) << display.error();
    const test::DisplaySwitch onIt(display.name());
    const test::TestDesktop background = test::TestDesktop::colour(0x406080);
    const auto ours = test::TestWindow::filled(kHeldOurs.x, kHeldOurs.y, kHeldOurs.width, kHeldOurs.height,
                                               0x10e010, test::TestWindow::Shown::overrideRedirect, true);
    RequestRecord record;
    ASSERT_TRUE(record.recording()) << "the X server records no requests (RECORD)";
    const WindowsComingAndGoing theirs;
    test::RecordedArea recording(kHeldRecorded);

    // Holds with windows new, gone and moved beneath ours since the picture before.
    Holds holds;
    ASSERT_TRUE(test::waitUntil([&] { return (holds = record.ofThisProcess()).count >= 40; }, 60s))
        << "the recording held the server " << holds.count << " times, with " << recording.count()
        << " pictures";
    std::ostringstream asked;
    for (const std::string& name : holds.waitingRequests) asked << name << " ";
    EXPECT_TRUE(holds.waitingRequests.empty())
        << holds.waitingRequests.size() << " requests waiting for the server's answer while it was held "
        << holds.count << " times: " << asked.str();
    EXPECT_LE(holds.roundTrips, holds.count);
    // And the pictures still come meanwhile.
    const std::size_t before = recording.count();
    EXPECT_TRUE(recording.waitForPictures(before + 10))
        << recording.count() - before << " new pictures; ticks " << recording.statistics().ticks
        << ", failed reads " << recording.statistics().failedGrabs << ", waits for the manager "
        << recording.statistics().waitedForManager;
}

// Without a compositing manager (the recording redirects the windows itself) and under one.
INSTANTIATE_TEST_SUITE_P(Desktops, ServerHeld,
                         ::testing::Values(test::linuxDesktop("Openbox"), test::linuxDesktop("OpenboxPicom")),
                         test::desktopName);

}  // namespace held
}  // namespace
}  // namespace vistrel
