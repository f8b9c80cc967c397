#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>

namespace vistrel::bench {

// Runs the benchmarks named on the command line. A failure (a generator that could not make its
// input) is printed and returned as status 1 rather than thrown through main, so the caller's
// temporary folders are still removed on the way out.
inline int runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace vistrel::bench
