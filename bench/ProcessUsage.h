#pragma once

// What this process has used so far, all its threads together (those that ended included).

#include <sys/resource.h>

// CPU seconds, user + system.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Minor page faults: pages the kernel had to hand in (mapped anew, or touched for the first time).
inline long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
