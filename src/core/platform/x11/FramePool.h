#pragma once

// The screen stream's picture buffers (for the X11 layer's own sources only): a fixed set of
// shared segments the server writes pictures into (MIT-SHM), or heap buffers without it. A frame
// holds its buffer through a shared_ptr whose deleter hands it back; the pool (and the X
// connection the segments are attached to) lives until the last frame is released.

#include <xcb/shm.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/platform/x11/SharedSegments.h"

namespace vistrel::platform {

class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    // Four for frames on their way to the consumer, one for the last picture delivered.
    static constexpr int kSize = 5;

    // `prepared`: segments the server has written before, the first buffers (a thread of the
    // pool's own maps their pages into this process meanwhile).
    FramePool(SharedConnection connection, std::size_t bytes, bool useShm, std::vector<SharedSegment> prepared);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A free buffer, taken; none when every one is held.
    std::optional<int> acquire();
    // Takes buffer `index` when it is free.
    bool acquire(int index);
    void release(int index);

    std::uint8_t* data(int index) { return buffers_[index].data; }
    xcb_shm_seg_t segment(int index) const { return buffers_[index].shm->segment; }
    std::size_t bytes() const { return bytes_; }
    // Buffer `index` as a frame's pixels: released when the last holder lets go.
    std::shared_ptr<const std::uint8_t> share(int index);

private:
    void detachAll();

    struct Buffer {
        std::optional<SharedSegment> shm;
        std::uint8_t* data = nullptr;
        std::vector<std::uint8_t> heap;
        bool held = false;
    };
    SharedConnection connection_;
    std::size_t bytes_;
    std::mutex mutex_;
    std::vector<Buffer> buffers_;
    std::thread mapping_;  // mapPagesHere of the prepared segments
};

}  // namespace vistrel::platform
