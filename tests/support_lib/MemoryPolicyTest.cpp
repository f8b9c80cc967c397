// The process's memory policy: while a piece of work on pictures runs, a stream's next pictures
// reuse the pages its last ones freed, at every picture size and also across threads (a reader
// makes them, the main thread drops them); what was freed stays for reuse until it is released,
// and then goes back to the system, released on a thread other than the one that asked, the tops
// of the heaps too once no piece of work runs. The policy holds for the whole process, so each case
// runs in a child process of its own.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MemoryReleaseWatch.h"
#include "core/support/MemoryPolicy.h"

namespace vistrel {
namespace {

// Pictures of the application's paths: a preview picture (960×540 BGRA), a 1080p decoded picture
// (4:2:0), a 1080p BGRA picture. (A 4K BGRA picture, 32 MB, made on a thread other than the main
// one fills a 64 MiB heap of glibc's alone, which glibc unmaps as soon as it is free: its pages are
// faulted in anew each time, as under glibc's own thresholds.)
constexpr std::size_t kPictureSizes[] = {960 * 540 * 4, 1920 * 1080 * 3 / 2, 1920 * 1080 * 4};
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

void aStreamReusesItsPages(std::size_t pictureSize) {
    setMemoryPolicy();
    const PictureWork work;
    // A stream with three pictures in flight: made on the reader's thread, dropped on this one.
    constexpr int kRounds = 12, kInFlight = 3;
    for (char* picture : picturesFromAThread(kInFlight, pictureSize)) std::free(picture);
    const long before = minorFaults();
    for (int round = 1; round < kRounds; ++round)
        for (char* picture : picturesFromAThread(kInFlight, pictureSize)) std::free(picture);
    const long faulted = minorFaults() - before;
    // Mapped anew, every picture would fault in each of its pages: 11 × 3 pictures' pages.
    const long onePicture = static_cast<long>(pictureSize) / sysconf(_SC_PAGESIZE);
    if (faulted >= onePicture)
        finish(false, ("pictures of " + std::to_string(pictureSize) + " bytes: the stream's later ones faulted in " +
                       std::to_string(faulted) + " pages")
                          .c_str());
    finish(true, "");
}

// Pictures made by a piece of work on `threads` threads at once and freed on this thread: on one
// thread between blocks still in use, or on several at the top of their heaps; freed while the work
// runs, or once it has ended, as a recording's buffers go after its stop. Released once no piece of
// work runs, nothing of them stays, not even the free tops the heaps other than the main one kept
// while the work ran (a window's preview frees its decoder while the window stays open); released
// while another piece of work still runs (the export window opened by the recording's end), those
// tops stay for its pictures.
struct FreedPictures {
    const char* where;
    int threads;
    std::size_t count;  // on each thread
    bool blocksInUseBetween;
    bool freedAfterTheWork;
    bool anotherWorkRuns;  // at the release
    long held;             // bytes the process keeps at least once they are freed (0: not asked)
    long left;             // bytes it may keep at most once they are released
    long kept = 0;         // bytes it keeps at least once they are released
};
constexpr long kSlack = 8L << 20;
const FreedPictures kFreedPictures[] = {
    // About 50 MB.
    {"one thread, between blocks in use", 1, 24, true, false, false, 45L << 20, kSlack},
    // About 330 MB.
    {"sixteen threads at once, at the top of their heaps", 16, 10, false, false, false, 0, kSlack},
    // About 10 MB on each thread: tops below the size at which a heap gives its top back by itself.
    {"three threads at once, at the top of their heaps, freed after the work", 3, 5, false, true, false, 0,
     kSlack},
    {"three threads at once, at the top of their heaps", 3, 5, false, false, false, 0, kSlack},
    {"three threads at once, at the top of their heaps, released while another piece of work runs", 3, 5,
     false, false, true, 0, 3 * 5 * static_cast<long>(kPreviewPicture) + kSlack, 20L << 20},
};

void freedMemoryStaysUntilReleased(const FreedPictures& pictures) {
    setMemoryPolicy();
    const long atStart = residentBytes();
    std::vector<void*> inUse;
    std::optional<PictureWork> another;
    if (pictures.anotherWorkRuns) another.emplace();
    std::optional<PictureWork> work(std::in_place);
    const std::vector<char*> made = picturesFromThreads(pictures.threads, pictures.count, kPreviewPicture,
                                                        pictures.blocksInUseBetween ? &inUse : nullptr);
    if (pictures.freedAfterTheWork) work.reset();
    for (char* picture : made) std::free(picture);
    work.reset();
    const long freed = residentBytes();
    releaseFreedMemory();
    const test::MemoryReleases releases = test::waitForMemoryReleaseAfter(0, std::chrono::seconds(60));
    const long released = residentBytes();
    for (void* block : inUse) std::free(block);
    const std::string where = std::string(" (") + pictures.where + ")";
    if (releases.count == 0) finish(false, ("the freed pictures were never released" + where).c_str());
    if (releases.onCaller > 0)
        finish(false, ("the thread that asked for the release released them itself" + where).c_str());
    if (freed - atStart < pictures.held)
        finish(false, ("the freed pictures were not kept for reuse: resident +" +
                       std::to_string((freed - atStart) >> 20) + " MB" + where)
                          .c_str());
    if (released - atStart > pictures.left)
        finish(false, ("released, the process still holds +" + std::to_string((released - atStart) >> 20) +
                       " MB of the freed pictures" + where)
                          .c_str());
    if (released - atStart < pictures.kept)
        finish(false,
               ("released while another piece of work runs, the process kept only +" +
                std::to_string((released - atStart) >> 20) + " MB of the freed pictures for it" + where)
                   .c_str());
    finish(true, "");
}

TEST(MemoryPolicy, AStreamsNextPicturesReuseThePagesItsLastOnesFreedAtEverySize) {
    for (const std::size_t size : kPictureSizes) {
        SCOPED_TRACE(size);
        EXPECT_EXIT(aStreamReusesItsPages(size), ::testing::ExitedWithCode(0), "");
    }
}

// The caller, as the main thread does, only asks: a release walks every heap and would hold up its
// frames.
TEST(MemoryPolicy, FreedPicturesStayForReuseUntilReleasedAndThenGoBackOffTheCallersThread) {
    for (const FreedPictures& pictures : kFreedPictures) {
        SCOPED_TRACE(pictures.where);
        EXPECT_EXIT(freedMemoryStaysUntilReleased(pictures), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace vistrel
