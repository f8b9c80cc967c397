#include "core/platform/x11/FramePool.h"

#include <utility>

namespace vistrel::platform {

FramePool::FramePool(SharedConnection connection, std::size_t bytes, bool useShm, std::vector<SharedSegment> prepared)
    : connection_(std::move(connection)), bytes_(bytes) {
    try {
        for (int i = 0; i < kSize; ++i) {
            Buffer buffer;
            if (useShm && i < static_cast<int>(prepared.size())) {
                buffer.shm = prepared[i];
            } else if (useShm) {
                buffer.shm = attachSegment(connection_.get(), bytes);
            } else {
                buffer.heap.resize(bytes);
            }
            buffer.data = buffer.shm ? buffer.shm->data : buffer.heap.data();
            buffers_.push_back(std::move(buffer));
        }
    } catch (...) {
        for (std::size_t i = buffers_.size(); i < prepared.size(); ++i) detachSegment(connection_.get(), prepared[i]);
        detachAll();
        throw;
    }
    // The first picture is compared with another read at the start under a manager, and then
    // converted: the faults of reading the prepared segments are paid beside the stream's start.
    if (useShm && !prepared.empty())
        mapping_ = std::thread([prepared, bytes] {
            for (const SharedSegment& segment : prepared) mapPagesHere(segment, bytes);
        });
}

FramePool::~FramePool() {
    if (mapping_.joinable()) mapping_.join();
    detachAll();
}

std::optional<int> FramePool::acquire() {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < static_cast<int>(buffers_.size()); ++i) {
        if (!buffers_[i].held) {
            buffers_[i].held = true;
            return i;
        }
    }
    return std::nullopt;
}

bool FramePool::acquire(int index) {
    std::lock_guard lock(mutex_);
    if (buffers_[index].held) return false;
    buffers_[index].held = true;
    return true;
}

void FramePool::release(int index) {
    std::lock_guard lock(mutex_);
    buffers_[index].held = false;
}

std::shared_ptr<const std::uint8_t> FramePool::share(int index) {
    auto self = shared_from_this();
    return std::shared_ptr<const std::uint8_t>(buffers_[index].data,
                                               [self, index](const std::uint8_t*) { self->release(index); });
}

void FramePool::detachAll() {
    for (const auto& buffer : buffers_)
        if (buffer.shm) detachSegment(connection_.get(), *buffer.shm);
    buffers_.clear();
    xcb_flush(connection_.get());
}

}  // namespace vistrel::platform
