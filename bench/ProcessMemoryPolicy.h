#pragma once

// Benchmarks of the application's picture paths run under the memory policy that the
// application's main sets, so that their figures are the application's. With
// VISTREL_BENCH_MALLOC=glibc in the environment they run under glibc's own malloc thresholds
// instead: the same benchmark run both ways shows what the policy costs or saves.

#include <cstdlib>
#include <string_view>

#include "core/support/MemoryPolicy.h"

namespace vistrel::bench {

// Call first in main (or in a child process before it starts a thread). Returns what is in force.
inline const char* applyProcessMemoryPolicy() {
    const char* choice = std::getenv("VISTREL_BENCH_MALLOC");
    if (choice && std::string_view(choice) == "glibc") return "glibc's own malloc thresholds";
    setMemoryPolicy();
    // The benchmark's pictures, as the application's recordings, previews and exports make them.
    static const PictureWork work;
    return "the process's memory policy";
}

}  // namespace vistrel::bench
