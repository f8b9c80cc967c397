#include "core/platform/common/MonotonicClock.h"

#include <ctime>

namespace vistrel::platform {

std::int64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace vistrel::platform
