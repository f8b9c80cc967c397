#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace vistrel::media {

// A queue between two pipeline threads holding at most `capacity` items.
// Overflow policy: the producer waits (nothing is ever dropped while the queue is open), so a slow
// stage slows the stages before it instead of letting memory grow. close() ends the stream after the
// queued items; abort() (cancellation or a failure on either side) wakes both sides at once and
// drops what is queued.
template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}

    // Waits while full. False when the queue was closed or aborted: the item was not queued.
    bool push(T item) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return items_.size() < capacity_ || closed_ || aborted_; });
        if (closed_ || aborted_) return false;
        items_.push_back(std::move(item));
        if (items_.size() > highWater_) highWater_ = items_.size();
        notEmpty_.notify_one();
        return true;
    }

    // Waits while empty and open. Nothing when closed and drained, or aborted.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return !items_.empty() || closed_ || aborted_; });
        if (aborted_ || items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return item;
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    void abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        items_.clear();
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    bool aborted() const {
        std::lock_guard lock(mutex_);
        return aborted_;
    }

    // The most items that were ever waiting at once (benchmarks report it).
    std::size_t highWater() const {
        std::lock_guard lock(mutex_);
        return highWater_;
    }

    std::size_t capacity() const { return capacity_; }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    std::deque<T> items_;
    std::size_t highWater_ = 0;
    bool closed_ = false;
    bool aborted_ = false;
};

}  // namespace vistrel::media
