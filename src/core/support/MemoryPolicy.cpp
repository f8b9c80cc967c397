#include "core/support/MemoryPolicy.h"

#include <malloc.h>

#include <atomic>
#include <mutex>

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
//   while no piece of work on pictures runs (PictureWork).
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

void releaseFreedMemoryNow() { malloc_trim(0); }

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
