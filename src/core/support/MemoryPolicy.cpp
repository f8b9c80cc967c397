#include "core/support/MemoryPolicy.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vistrel {

// Measured on 1080p recordings beside glibc's own thresholds, which move with the largest block
// freed so far (bench/views_export/preview_reading_bench, bench/media, bench/capture/recording-memory):
// - a fixed 128 KiB mapping threshold mapped every picture alone: the preview's reading took twice
//   the CPU and 14 times the page faults, the GIF export twice the CPU;
// - a trim threshold below a picture's size handed back the picture at the top of a heap each time
//   it was freed, and the next one faulted all its pages in again;
// - with as many heaps as glibc makes (up to eight per core), each kept a free top of up to 32 MiB
//   at rest, and the resting application reached launch + 78 MB after 40 recordings (+ 21 MB with
//   the 128 KiB threshold); one heap made the GIF export's workers wait for each other (a third
//   more CPU), two about a fifth more, four cost nothing measurable.
void setMemoryPolicy() {
    // Setting the thresholds also stops glibc from moving them.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockLimit));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapBlockLimit));
    mallopt(M_ARENA_MAX, kHeaps);
}

void releaseFreedMemoryNow() { malloc_trim(0); }

namespace {

// The thread that releases: started at the first request, it sleeps until the next one and lives
// as long as the process (a release under way at exit is harmless).
class Releaser {
public:
    Releaser() { std::thread([this] { run(); }).detach(); }

    void request() {
        {
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        wake_.notify_one();
    }

private:
    [[noreturn]] void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return requested_; });
            requested_ = false;
            lock.unlock();
            releaseFreedMemoryNow();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
};

}  // namespace

void releaseFreedMemory() {
    static Releaser* releaser = new Releaser;  // never destroyed: its thread may outlive main
    releaser->request();
}

}  // namespace vistrel
