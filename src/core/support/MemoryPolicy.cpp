#include "core/support/MemoryPolicy.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/support/SerialQueue.h"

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
//   more CPU), two about a fifth more, four cost nothing measurable;
// - malloc_trim hands back the free pages inside every heap but the free top of the main heap
//   alone: with the picture-sized trim threshold kept at rest, the further heaps kept the tops the
//   recording's and the export window's last buffers left (launch + 50 MB after 20 recordings of
//   a changing screen, + 15 MB from one to the next); a heap's top shrinks only in free(), when a
//   large block joins it and the top is above the trim threshold, so the threshold is lowered
//   while no piece of work on pictures runs (PictureWork);
// - a top left while a piece of work ran stayed after it ended wherever no large block of that heap
//   was freed later: the export window's preview frees its decoder (about 8 MB at 1080p, on threads
//   of their own) as soon as its picture shows, while the window's work runs, and the resting
//   application kept 4 to 8 MB more at each such heap: 17–31 MB private dirty at rest from one
//   recording to the next (14 MB at launch), 17–19 MB once releases reach the tops too
//   (releaseHeapTops).
namespace {
std::mutex pictureWorkLock;
bool policySet = false;  // under pictureWorkLock; a process without the policy keeps glibc's thresholds
int pictureWorks = 0;    // under pictureWorkLock
}  // namespace

void setMemoryPolicy() {
    const std::lock_guard<std::mutex> hold(pictureWorkLock);
    policySet = true;
    // Setting the thresholds also stops glibc from moving them.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockLimit));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(pictureWorks > 0 ? kHeapBlockLimit : kRestingHeapTop));
    mallopt(M_ARENA_MAX, kHeaps);
}

PictureWork::PictureWork() {
    const std::lock_guard<std::mutex> hold(pictureWorkLock);
    if (pictureWorks++ == 0 && policySet) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapBlockLimit));
}

PictureWork::~PictureWork() {
    const std::lock_guard<std::mutex> hold(pictureWorkLock);
    if (--pictureWorks == 0 && policySet) mallopt(M_TRIM_THRESHOLD, static_cast<int>(kRestingHeapTop));
}

namespace {

// Hands back the free top of every heap above kRestingHeapTop, which malloc_trim leaves to the
// heaps other than the main one. A heap shrinks its top only in free(), when a block of 64 KiB or
// more of that heap is freed; each thread takes its blocks from the heap it took at its first
// block, and a new thread takes a heap no thread uses, or else the one after the heap the last new
// thread took (in turn, passing one that is busy at that moment). Twice as many new threads as
// heaps, alive at once, each freeing a block of its own heap, so reach every heap.
void releaseHeapTops() {
    constexpr std::size_t kBlock = 256 * 1024;  // taken from the heap, freed as a large block
    std::mutex lock;
    std::condition_variable changed;
    int holding = 0;
    bool letGo = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2 * kHeaps; ++i) {
        try {
            threads.emplace_back([&] {
                // Held through a volatile pointer: a block made and freed unread is left out by
                // the compiler.
                void* volatile block = std::malloc(kBlock);
                std::unique_lock hold(lock);
                ++holding;
                changed.notify_all();
                changed.wait(hold, [&] { return letGo; });
                hold.unlock();
                std::free(block);
            });
        } catch (const std::system_error&) {
            break;  // no thread to be had now: the heaps reached so far give back their tops
        }
        // One after the other: a heap busy with another's first block would be passed.
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return holding == static_cast<int>(threads.size()); });
    }
    {
        const std::lock_guard hold(lock);
        letGo = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

void releaseFreedMemoryNow() {
    bool resting = false;
    {
        const std::lock_guard<std::mutex> hold(pictureWorkLock);
        resting = policySet && pictureWorks == 0;
    }
    // While a piece of work runs, the tops stay for its next pictures.
    if (resting) releaseHeapTops();
    malloc_trim(0);
}

void releaseFreedMemory() {
    // The releasing thread, started at the first request; never destroyed, since a request may
    // come while the process ends (a release under way then is harmless).
    static SerialQueue* releaser = new SerialQueue("com.orvane.vistrel.release");
    // Set while a release waits to start: further requests join it. A release clears it as it
    // starts, so that what is freed while it runs gets a release of its own.
    static std::atomic<bool> waiting{false};
    if (waiting.exchange(true)) return;
    releaser->async([] {
        waiting = false;
        releaseFreedMemoryNow();
    });
}

}  // namespace vistrel
