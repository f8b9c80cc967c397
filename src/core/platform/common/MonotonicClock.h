#pragma once

// The one clock every track of a recording is stamped with: CLOCK_MONOTONIC in nanoseconds.
// Screen frames, camera frames, audio buffers and tracker samples all carry its readings.

#include <cstdint>

namespace vistrel::platform {

std::int64_t monotonicNanos();

}  // namespace vistrel::platform
