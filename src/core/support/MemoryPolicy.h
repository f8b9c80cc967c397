#pragma once

// How the process hands freed memory back to the system.

namespace vistrel {

// Freed memory goes back to the system soon: blocks of 128 KiB and more are mapped on their own
// and unmapped when freed, and a free heap top beyond 128 KiB is trimmed. By default glibc raises
// its mapping threshold to the largest block freed so far (up to 32 MiB), after which the frame
// buffers of every recording's encoder and every export window's decoders are carved from the
// heap and kept there once freed, so a resting application would grow with each recording.
// Called once at the start of the process, before any thread runs.
void returnFreedMemoryPromptly();

// Hands the free pages inside the heap back to the system too (not only its free top): after
// a recording, whose many buffers freed leave holes between what stays.
void releaseFreedMemory();

}  // namespace vistrel
