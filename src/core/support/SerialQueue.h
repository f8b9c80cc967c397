#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vistrel {

// One worker thread running submitted work in FIFO order, named by a label such as
// "com.orvane.vistrel.writer". The queue is unbounded: submitters never wait, and a caller
// that produces faster than the worker consumes must drop work itself.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs everything already submitted, then stops the worker.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Queues work and returns at once.
    void async(std::function<void()> work);

    // Queues work and waits until it has run. Called on the queue itself it runs the work
    // directly (it would otherwise wait for itself).
    void sync(const std::function<void()>& work);

    // Whether the calling thread is this queue's worker.
    bool isCurrent() const;

    // Number of items waiting (not counting one that runs).
    std::size_t pendingCount() const;

private:
    void run();

    std::string label_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> items_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vistrel
