/*
 * On Linux with MADV_POPULATE_WRITE, asks the kernel to map the buffer's whole pages in one call;
 * elsewhere this does nothing.
 */
#include "Pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace fw {

void mapPagesNow(void* buffer, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kPage = 4096;
  const auto from = reinterpret_cast<std::uintptr_t>(buffer);
  // Only pages wholly inside the buffer are touched: 8192 bytes at 0x1010 cover 0x2000 to 0x3000
  // only.
  const std::uintptr_t first = (from + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (from + bytes) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)buffer;
  (void)bytes;
#endif
}

}  // namespace fw
