#pragma once

namespace vistrel {

// The cores this process may run on (its CPU affinity, so a run under `taskset` counts the cores
// it was given, not the machine's), at least 1. Thread counts are sized by it.
unsigned usableCores();

}  // namespace vistrel
