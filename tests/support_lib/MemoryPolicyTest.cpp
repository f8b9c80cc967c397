// The process's memory policy: pictures come from the heap and a stream's next pictures reuse the
// pages its last ones freed, also across threads (a reader makes them, the main thread drops
// them); what was freed stays for reuse until it is released, and then goes back to the system.
// The policy holds for the whole process, so each case runs in a child process of its own.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/MemoryPolicy.h"

namespace vistrel {
namespace {

// Pictures of the application's paths: a preview picture (960×540 BGRA), a 1080p decoded picture
// (4:2:0), a 1080p BGRA picture, a 4K BGRA picture.
constexpr std::size_t kPictureSizes[] = {960 * 540 * 4, 1920 * 1080 * 3 / 2, 1920 * 1080 * 4,
                                         3840 * 2160 * 4};
constexpr std::size_t kPreviewPicture = kPictureSizes[0];

[[noreturn]] void finish(bool ok, const char* failure) {
    if (!ok) std::fprintf(stderr, "%s\n", failure);
    std::fflush(stderr);
    _exit(ok ? 0 : 1);
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// `count` pictures of `size` bytes made and written on each of `threads` threads running at once,
// as a reader makes them; with `keep`, a small block made after each stays in use, as the reader's
// bookkeeping does.
std::vector<char*> picturesFromThreads(int threads, std::size_t count, std::size_t size,
                                       std::vector<void*>* keep = nullptr) {
    struct Made {
        std::vector<char*> pictures;
        std::vector<void*> kept;
    };
    std::vector<Made> made(static_cast<std::size_t>(threads));
    for (Made& m : made) {  // the threads make nothing but the pictures (and the kept blocks)
        m.pictures.reserve(count);
        m.kept.reserve(count);
    }
    std::latch allMade(threads);
    std::vector<std::thread> running;
    for (Made& m : made)
        running.emplace_back([&, &m = m] {
            for (std::size_t i = 0; i < count; ++i) {
                m.pictures.push_back(static_cast<char*>(std::malloc(size)));
                std::memset(m.pictures.back(), int(i), size);
                if (keep) m.kept.push_back(std::malloc(64));
            }
            allMade.arrive_and_wait();  // all alive at once, each with a heap of its own where it may
        });
    for (std::thread& thread : running) thread.join();
    std::vector<char*> all;
    for (const Made& m : made) {
        all.insert(all.end(), m.pictures.begin(), m.pictures.end());
        if (keep) keep->insert(keep->end(), m.kept.begin(), m.kept.end());
    }
    return all;
}

std::vector<char*> picturesFromAThread(std::size_t count, std::size_t size,
                                       std::vector<void*>* keep = nullptr) {
    return picturesFromThreads(1, count, size, keep);
}

void picturesComeFromTheHeap() {
    setMemoryPolicy();
    for (const std::size_t size : kPictureSizes) {
        const std::size_t mappedBefore = mallinfo2().hblkhd;
        const std::vector<char*> pictures = picturesFromAThread(1, size);
        const bool mapped = mallinfo2().hblkhd > mappedBefore;
        std::free(pictures[0]);
        if (mapped)
            finish(false, ("a picture of " + std::to_string(size) + " bytes was mapped alone").c_str());
    }
    finish(true, "");
}

void aStreamReusesItsPages() {
    setMemoryPolicy();
    // A stream with three pictures in flight: made on the reader's thread, dropped on this one.
    constexpr int kRounds = 30, kInFlight = 3;
    for (char* picture : picturesFromAThread(kInFlight, kPreviewPicture)) std::free(picture);
    const long before = minorFaults();
    for (int round = 1; round < kRounds; ++round)
        for (char* picture : picturesFromAThread(kInFlight, kPreviewPicture)) std::free(picture);
    const long faulted = minorFaults() - before;
    // Mapped anew, every picture would fault in each of its pages: 29 × 3 × 507 pages.
    const long onePicture = static_cast<long>(kPreviewPicture) / sysconf(_SC_PAGESIZE);
    if (faulted >= onePicture)
        finish(false,
               ("the stream's later pictures faulted in " + std::to_string(faulted) + " pages").c_str());
    finish(true, "");
}

// Pictures freed on this thread after `threads` threads made them at once: on one thread between
// blocks still in use, or on sixteen at the top of their heaps. Released, only the heaps other than
// the main one keep their free tops, below the size at which they give them back by themselves.
struct FreedPictures {
    const char* where;
    int threads;
    std::size_t count;  // on each thread
    bool blocksInUseBetween;
    long held;  // bytes the process keeps at least once they are freed (0: not asked)
    long left;  // bytes it may keep at most once they are released
};
constexpr long kSlack = 8L << 20;
const FreedPictures kFreedPictures[] = {
    {"one thread, between blocks in use", 1, 24, true, 45L << 20, kSlack},    // about 50 MB
    {"sixteen threads at once, at the top of their heaps", 16, 10, false, 0,  // about 330 MB
     (kHeaps - 1) * static_cast<long>(kHeapBlockLimit) + kSlack},
};

void freedMemoryStaysUntilReleased(const FreedPictures& pictures) {
    setMemoryPolicy();
    const long atStart = residentBytes();
    std::vector<void*> inUse;
    for (char* picture : picturesFromThreads(pictures.threads, pictures.count, kPreviewPicture,
                                             pictures.blocksInUseBetween ? &inUse : nullptr))
        std::free(picture);
    const long freed = residentBytes();
    releaseFreedMemory();
    const long released = residentBytes();
    for (void* block : inUse) std::free(block);
    const std::string where = std::string(" (") + pictures.where + ")";
    if (freed - atStart < pictures.held)
        finish(false, ("the freed pictures were not kept for reuse: resident +" +
                       std::to_string((freed - atStart) >> 20) + " MB" + where)
                          .c_str());
    if (released - atStart > pictures.left)
        finish(false, ("released, the process still holds +" + std::to_string((released - atStart) >> 20) +
                       " MB of the freed pictures" + where)
                          .c_str());
    finish(true, "");
}

TEST(MemoryPolicy, PicturesOfEverySizeComeFromTheHeap) {
    EXPECT_EXIT(picturesComeFromTheHeap(), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryPolicy, AStreamsNextPicturesReuseThePagesItsLastOnesFreed) {
    EXPECT_EXIT(aStreamReusesItsPages(), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryPolicy, FreedPicturesStayForReuseUntilReleasedAndThenGoBack) {
    for (const FreedPictures& pictures : kFreedPictures) {
        SCOPED_TRACE(pictures.where);
        EXPECT_EXIT(freedMemoryStaysUntilReleased(pictures), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace vistrel
