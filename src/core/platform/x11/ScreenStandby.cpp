// The shared segments kept ready for the next screen stream (see SharedSegments.h), and the one
// place of the process that holds them until a stream takes them.

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "core/platform/x11/ScreenCapture.h"
#include "core/platform/x11/SharedSegments.h"
#include "core/platform/x11/Xcb.h"

namespace vistrel::platform {

SharedSegment attachSegment(xcb_connection_t* connection, std::size_t bytes) {
    SharedSegment made;
    made.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (made.shmid < 0) throw ScreenStreamError("Cannot create a shared memory segment");
    void* address = shmat(made.shmid, nullptr, 0);
    shmctl(made.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (address == reinterpret_cast<void*>(-1)) throw ScreenStreamError("Cannot map shared memory");
    made.data = static_cast<std::uint8_t*>(address);
    made.segment = xcb_generate_id(connection);
    auto error = xcb::take(
        xcb_request_check(connection, xcb_shm_attach_checked(connection, made.segment, made.shmid, 0)));
    if (error) {
        shmdt(made.data);
        throw ScreenStreamError("MIT-SHM attach failed: " + xcb::errorText(error.get()));
    }
    return made;
}

void detachSegment(xcb_connection_t* connection, const SharedSegment& segment) {
    if (!xcb_connection_has_error(connection)) xcb_shm_detach(connection, segment.segment);
    shmdt(segment.data);
}

void mapPagesHere(const SharedSegment& segment, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::uint8_t sum = 0;
    for (std::size_t at = 0; at < bytes; at += page) sum ^= *static_cast<volatile std::uint8_t*>(segment.data + at);
    (void)sum;
}

namespace {

// The segments kept ready, and the standby that made them.
struct Kept {
    PreparedSegments prepared;
    const void* owner = nullptr;
};

std::mutex keptMutex;
std::optional<Kept> kept;  // guarded by keptMutex

std::string currentDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display ? display : "";
}

void discard(PreparedSegments& prepared) {
    for (const SharedSegment& segment : prepared.segments) detachSegment(prepared.connection.get(), segment);
    if (prepared.target) xcb_free_pixmap(prepared.connection.get(), prepared.target);
    prepared.target = 0;
    xcb_flush(prepared.connection.get());
    prepared.segments.clear();
    prepared.connection.reset();
}

// Lets go of what `owner` keeps (anything, when none is named).
void dropKept(const void* owner) {
    std::optional<Kept> dropped;
    {
        std::lock_guard lock(keptMutex);
        if (!kept || (owner && kept->owner != owner)) return;
        dropped = std::move(kept);
        kept.reset();
    }
    discard(dropped->prepared);
}

// Whether a compositing manager draws the screen: a stream then reads the screen twice before its
// first picture, into a segment each.
bool managerRuns(xcb_connection_t* c) {
    const xcb_atom_t selection = xcb::internAtom(c, "_NET_WM_CM_S0");
    auto owner = xcb::take(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Segments for pictures of `width` × `height` on $DISPLAY, each written once by the server; none
// when the server cannot share memory with us.
std::optional<PreparedSegments> prepare(int width, int height) {
    PreparedSegments prepared;
    prepared.display = currentDisplay();
    xcb_screen_t* screen = nullptr;
    auto connection = xcb::connect(&screen);
    xcb_connection_t* c = connection.get();
    const auto* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present || std::getenv("VISTREL_NO_MITSHM") != nullptr) return std::nullopt;
    prepared.connection = SharedConnection(connection.release(), [](xcb_connection_t* own) { xcb_disconnect(own); });
    prepared.screen = screen;
    prepared.bytes = static_cast<std::size_t>(width) * height * 4;
    const int count = managerRuns(c) ? 2 : 1;
    // Written as a picture is: the screen's top left (the picture is never larger than the screen).
    const auto readWidth = static_cast<std::uint16_t>(std::min<int>(width, screen->width_in_pixels));
    const auto readHeight = static_cast<std::uint16_t>(std::min<int>(height, screen->height_in_pixels));
    try {
        for (int i = 0; i < count; ++i) {
            prepared.segments.push_back(attachSegment(c, prepared.bytes));
            xcb::take(xcb_shm_get_image_reply(
                c,
                xcb_shm_get_image(c, screen->root, 0, 0, readWidth, readHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                  prepared.segments.back().segment, 0),
                nullptr));
        }
    } catch (const ScreenStreamError&) {
        discard(prepared);
        return std::nullopt;
    }
    prepared.target = xcb_generate_id(c);
    prepared.targetWidth = width;
    prepared.targetHeight = height;
    xcb_create_pixmap(c, screen->root_depth, prepared.target, screen->root, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, prepared.target, 0, nullptr);
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
    xcb_poly_fill_rectangle(c, prepared.target, gc, 1, &all);
    xcb_free_gc(c, gc);
    xcb::take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // filled by now
    return prepared;
}

class X11ScreenStandby final : public ScreenStandby {
public:
    ~X11ScreenStandby() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
        if (thread_.joinable()) thread_.join();
        dropKept(this);
    }

    void keep(int width, int height) override {
        std::lock_guard lock(mutex_);
        wanted_ = {std::max(width, 0), std::max(height, 0)};
        ++asked_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        changed_.notify_one();
    }

    bool ready() const override {
        std::size_t bytes = 0;
        {
            std::lock_guard lock(mutex_);
            bytes = static_cast<std::size_t>(wanted_.first) * wanted_.second * 4;
        }
        std::lock_guard lock(keptMutex);
        return bytes > 0 && kept && kept->owner == this && kept->prepared.display == currentDisplay() &&
               kept->prepared.bytes == bytes;
    }

private:
    // Makes what is asked for, one request after the other; sleeps in between.
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || asked_ != handled_; });
            if (stopping_) return;
            handled_ = asked_;
            const auto [width, height] = wanted_;
            lock.unlock();
            if (width == 0 || height == 0)
                dropKept(this);
            else
                keepReady(width, height);
            lock.lock();
        }
    }

    void keepReady(int width, int height) {
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
        {
            std::lock_guard lock(keptMutex);
            if (kept && kept->owner == this && kept->prepared.display == currentDisplay() &&
                kept->prepared.bytes == bytes)
                return;
        }
        std::optional<PreparedSegments> made;
        try {
            made = prepare(width, height);
        } catch (const std::exception&) {  // no X display: a stream will say so
        }
        if (!made) return;
        std::optional<Kept> replaced;
        {
            std::lock_guard lock(keptMutex);
            replaced = std::move(kept);
            kept = Kept{std::move(*made), this};
        }
        if (replaced) discard(replaced->prepared);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::pair<int, int> wanted_{0, 0};
    std::uint64_t asked_ = 0, handled_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

std::optional<PreparedSegments> takePreparedSegments(std::size_t bytes) {
    std::lock_guard lock(keptMutex);
    if (!kept || kept->prepared.bytes < bytes || kept->prepared.display != currentDisplay()) return std::nullopt;
    std::optional<PreparedSegments> taken = std::move(kept->prepared);
    kept.reset();
    return taken;
}

std::unique_ptr<ScreenStandby> makeScreenStandby() { return std::make_unique<X11ScreenStandby>(); }

}  // namespace vistrel::platform
