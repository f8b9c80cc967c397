#include "core/support/MemoryPolicy.h"

#include <malloc.h>

namespace vistrel {

void returnFreedMemoryPromptly() {
    constexpr int kThreshold = 128 * 1024;
    // Setting either threshold also stops glibc from moving them with the blocks freed.
    mallopt(M_MMAP_THRESHOLD, kThreshold);
    mallopt(M_TRIM_THRESHOLD, kThreshold);
}

void releaseFreedMemory() { malloc_trim(0); }

}  // namespace vistrel
