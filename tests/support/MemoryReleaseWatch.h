#pragma once

// What a test program's malloc_trim calls were: the program that links vistrel_test_memory_release
// has its own malloc_trim, which hands the heap back as glibc's does and notes the thread of each
// call. A test asks whether the memory a piece of work freed went back, and on which thread.

#include <chrono>
#include <cstddef>

namespace vistrel::test {

struct MemoryReleases {
    std::size_t count = 0;      // malloc_trim calls that ended
    std::size_t onCaller = 0;   // of them, made on the thread that asked for the watch's state
};

// The calls so far, `onCaller` counting those made on the calling thread.
MemoryReleases memoryReleases();

// Waits until more than `count` calls ended, up to `limit`; returns the calls so far.
MemoryReleases waitForMemoryReleaseAfter(std::size_t count, std::chrono::milliseconds limit);

}  // namespace vistrel::test
