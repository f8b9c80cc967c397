#pragma once

// Shared-memory segments (MIT-SHM) that the server writes pictures into, for the X11 layer's own
// sources only, and the ones kept ready for the next screen stream (ScreenStandby).
//
// The kernel gives a process the pages of a segment as it first writes them: the server's first
// picture into a fresh segment pays a page fault for every page (about 60 ms for a 1920 × 1080
// picture on Xvfb in a virtual machine, more on a busy one), a picture into a segment it wrote
// before pays none. So a stream's first picture comes sooner in a segment the server wrote before
// the recording began: while the recorder shows, a standby keeps a connection with such segments,
// and the next stream made on that display takes the connection and its segments over. Reading
// them pays page faults of this process's own (mapPagesHere); the standby leaves them unread, so
// that they count in no process's resident memory but the server's while nothing records.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::platform {

using SharedConnection = std::shared_ptr<xcb_connection_t>;

// One segment attached to a connection; `data` is this process's mapping of it.
struct SharedSegment {
    int shmid = -1;
    xcb_shm_seg_t segment = 0;
    std::uint8_t* data = nullptr;
};
// A segment of `bytes` attached to `connection`. Throws ScreenStreamError.
SharedSegment attachSegment(xcb_connection_t* connection, std::size_t bytes);
// Detaches it from the server (unless the connection has failed) and unmaps it here.
void detachSegment(xcb_connection_t* connection, const SharedSegment& segment);
// Gives this process's mapping every page of a segment the server has written: the server's
// writes gave the pages to the segment, and this process still pays a fault for each page it
// first reads (about 30 ms for a 1920 × 1080 picture on Xvfb in a virtual machine).
void mapPagesHere(const SharedSegment& segment, std::size_t bytes);

// Segments the server has written once, attached to a connection of their own.
struct PreparedSegments {
    SharedConnection connection;
    xcb_screen_t* screen = nullptr;  // the connection's default screen
    std::string display;             // $DISPLAY when they were made
    std::size_t bytes = 0;           // the size of each
    std::vector<SharedSegment> segments;
    // A pixmap of the screen's depth, of the size a picture was asked for, that the server has
    // filled once (its memory comes page by page too): a stream's target for composed pictures.
    xcb_pixmap_t target = 0;
    int targetWidth = 0, targetHeight = 0;
};
// The segments a standby keeps ready, when they were made on $DISPLAY and each holds `bytes` at
// least: the caller takes the connection and the segments over. None otherwise.
std::optional<PreparedSegments> takePreparedSegments(std::size_t bytes);

}  // namespace vistrel::platform
