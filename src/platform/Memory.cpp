/*
 * Sets glibc's bound for separately mapped buffers to a quarter megabyte and, on Linux, has the
 * kernel populate whole pages at the start of a fresh large buffer, at most its first 4 MB.
 */
#include "Memory.h"

#include <algorithm>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

namespace {
constexpr std::size_t kLarge = 256 * 1024;
constexpr std::size_t kAheadAtMost = 4 * 1024 * 1024;
}  // namespace

void tuneMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLarge));
#endif
}

std::size_t prefaultBytes(std::size_t bytes) {
  return bytes < kLarge ? 0 : std::min(bytes, kAheadAtMost);
}

void prefaultFresh(void* buffer, std::size_t bytes) {
  bytes = prefaultBytes(bytes);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kPage = 4096;
  const auto from = reinterpret_cast<std::uintptr_t>(buffer);
  // Only whole pages lying inside the buffer are populated: from 0x1010 with 0x40000 bytes left by
  // prefaultBytes, first is 0x2000 and end 0x41000, which is 63 pages.
  const std::uintptr_t first = (from + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (from + bytes) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)buffer;
#endif
}

}  // namespace platform
