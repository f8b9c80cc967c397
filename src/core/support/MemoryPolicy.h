#pragma once

// How the process takes memory for its pictures and hands it back: one policy, set once.

#include <cstddef>

namespace vistrel {

// Blocks below this size (pictures up to 3840×2160 in BGRA, encoder and decoder buffers) come from
// the heap, and a block freed there stays for the next one: a stream's pictures, freed and made
// again many times a second, reuse the same pages instead of each being mapped, faulted in page by
// page and unmapped. While a piece of work on pictures runs (PictureWork), a heap also keeps a
// free top below this size.
inline constexpr std::size_t kHeapBlockLimit = 32 * 1024 * 1024;
// The free top a heap keeps while no piece of work on pictures runs: above it, the top goes back
// to the system as soon as a large block freed joins it.
inline constexpr std::size_t kRestingHeapTop = 1024 * 1024;
// The heaps all threads share (glibc makes up to eight per core).
inline constexpr int kHeaps = 4;

// Sets the policy above. The free heap goes back to the system where a piece of work ends
// (releaseFreedMemory), not after each block. Called once, first in main, before any thread runs.
void setMemoryPolicy();

// Hands the free pages of every heap back to the system (malloc_trim) where a piece of work that
// freed many large blocks ends (a recording, an export, a window closed), and while no piece of
// work on pictures runs the free tops of all heaps too (those of the heaps other than the main one
// stay otherwise: malloc_trim leaves them), so that the resting application keeps only what it
// still uses. A release walks every heap and takes 10–80 ms after
// a recording, so it runs on a thread of its own and this returns at once: the main thread, which
// asks after each recording and each closed window, would otherwise miss frames. Requests made
// while one waits are one; a request made while a release runs gets one more release after it,
// for what was freed meanwhile.
void releaseFreedMemory();

// The same on the calling thread, when it returns: for a worker that allocates again at once and
// would otherwise add its new blocks to the ones not yet handed back.
void releaseFreedMemoryNow();

// A piece of work that makes and frees pictures many times a second: a recording, a window that
// previews or exports them, an export run. While at least one lives, each heap keeps a free top
// below kHeapBlockLimit, so that the next pictures reuse its pages. When the last one goes, a
// heap's free top above kRestingHeapTop goes back as soon as a large block freed joins it: the
// buffers a piece of work frees as it ends leave nothing at the tops of the heaps; the tops left
// while it ran go back at the next release (releaseFreedMemory). Made and ended on any thread;
// end it before the work frees its buffers.
class PictureWork {
public:
    PictureWork();
    ~PictureWork();
    PictureWork(const PictureWork&) = delete;
    PictureWork& operator=(const PictureWork&) = delete;
};

}  // namespace vistrel
