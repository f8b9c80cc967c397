#pragma once

// What the X server and the kernel hold for this process: the pixmaps of its X clients on a
// display (as the X-Resource extension counts them) and the System V shared memory segments it
// made that still exist (/proc/sysvipc/shm). A test of something that keeps screen buffers
// checks with it that letting go of them frees them, not only that it says so.

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel::test {

struct HeldScreenBuffers {
    std::uint64_t pixmaps = 0;      // pixmaps of this process's clients
    std::uint64_t pixmapBytes = 0;  // their size, as the server counts it
    int sharedSegments = 0;         // segments this process made, not yet gone
};

// On `display` ($DISPLAY when empty); none when the server cannot be reached or has no
// X-Resource extension.
std::optional<HeldScreenBuffers> heldScreenBuffers(const std::string& display = {});

}  // namespace vistrel::test
