#pragma once
// How the process takes memory, in one place: the allocator's settings, made once at
// start, and the one rule for mapping a fresh buffer's pages in ahead of its first write.
//
// A large buffer (a quarter megabyte or more: a decoded picture, a window surface, a
// frame's texture) is mapped on its own, so its pages are new to the process and each
// one faults as it is first written. On a machine where faults are slow, that is most of
// the cost of filling the buffer once; mapping them in one call is cheaper. A smaller
// buffer comes from memory the process already holds.
#include <cstddef>

namespace platform {

// Large buffers are mapped on their own and given back whole when freed. glibc would
// otherwise raise its bound to the largest buffer freed so far and serve the next ones
// from its heap, which a storm of resizes leaves tens of megabytes larger. Called once,
// first thing in the process.
void tuneMemory();

// How much of a fresh buffer of `bytes` is mapped in ahead: none of a small one, at most
// the first 4 MB of a large one, so that a writer that stops early (a picture file that
// ends after a few rows) has taken at most that much more than it wrote.
std::size_t prefaultBytes(std::size_t bytes);

// Maps in the whole pages of the first prefaultBytes(bytes) of a buffer about to be
// written. The contents are left as they are; a kernel without the call declines it.
void prefaultFresh(void* buffer, std::size_t bytes);

}  // namespace platform
