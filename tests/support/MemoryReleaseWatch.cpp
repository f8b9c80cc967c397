#include "MemoryReleaseWatch.h"

#include <dlfcn.h>
#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace vistrel::test {
namespace {

struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> callers;  // of the calls that ended, in order
    bool held = false;
    std::size_t waiting = 0;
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

MemoryReleaseHold::MemoryReleaseHold() {
    std::lock_guard lock(watch().mutex);
    watch().held = true;
}

MemoryReleaseHold::~MemoryReleaseHold() {
    {
        std::lock_guard lock(watch().mutex);
        watch().held = false;
    }
    watch().changed.notify_all();
}

std::size_t MemoryReleaseHold::waiting() {
    std::lock_guard lock(watch().mutex);
    return watch().waiting;
}

}  // namespace vistrel::test

// The program's own malloc_trim: the call is noted, then glibc's releases the memory.
extern "C" int malloc_trim(std::size_t pad) noexcept {
    using Trim = int (*)(std::size_t);
    static const auto glibcTrim = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    vistrel::test::Watch& w = vistrel::test::watch();
    {
        std::unique_lock lock(w.mutex);
        ++w.waiting;
        w.changed.notify_all();
        w.changed.wait(lock, [&] { return !w.held; });
        --w.waiting;
    }
    const int released = glibcTrim(pad);
    {
        std::lock_guard lock(w.mutex);
        w.callers.push_back(std::this_thread::get_id());
    }
    w.changed.notify_all();
    return released;
}
