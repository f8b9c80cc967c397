#include "MemoryReleaseWatch.h"

#include <dlfcn.h>
#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vistrel::test {
namespace {

struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> callers;  // of the calls that ended, in order
};

Watch& watch() {
    static Watch* w = new Watch;  // used by threads that may outlive main
    return *w;
}

MemoryReleases releasesSeenBy(std::thread::id caller, const Watch& w) {
    MemoryReleases r;
    r.count = w.callers.size();
    for (const std::thread::id& id : w.callers) r.onCaller += id == caller;
    return r;
}

}  // namespace

MemoryReleases memoryReleases() {
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    return releasesSeenBy(std::this_thread::get_id(), w);
}

MemoryReleases waitForMemoryReleaseAfter(std::size_t count, std::chrono::milliseconds limit) {
    Watch& w = watch();
    std::unique_lock lock(w.mutex);
    w.changed.wait_for(lock, limit, [&] { return w.callers.size() > count; });
    return releasesSeenBy(std::this_thread::get_id(), w);
}

}  // namespace vistrel::test

// The program's own malloc_trim: glibc's releases the memory, then the call is noted.
extern "C" int malloc_trim(std::size_t pad) noexcept {
    using Trim = int (*)(std::size_t);
    static const auto glibcTrim = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    vistrel::test::Watch& w = vistrel::test::watch();
    const int released = glibcTrim(pad);
    {
        std::lock_guard lock(w.mutex);
        w.callers.push_back(std::this_thread::get_id());
    }
    w.changed.notify_all();
    return released;
}
