// The PNG decoder under libFuzzer, for long runs by hand (see README.md beside this file).
// Each input becomes an in-memory file that the decoder opens by path, exactly as it opens
// the game's pictures: open, fstat, the header, then libpng. A crash, a sanitizer's report,
// a picture outside the limits or a reason that is not one line stops the run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/PngCodec.h"
#include "support/PngFiles.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("meldorns-fuzz", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 ||
      pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    __builtin_trap();

  int width = 0, height = 0;
  fw::BitmapData::Pixels pixels;
  std::string reason;
  if (platform::decodePng(path, width, height, pixels, reason)) {
    if (width <= 0 || height <= 0 || static_cast<unsigned>(width) > platform::kMaxPictureSide ||
        static_cast<unsigned>(height) > platform::kMaxPictureSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
            platform::kMaxPicturePixels)
      __builtin_trap();
    // Every pixel was written: reading them all shows an uninitialised one under MSan and
    // a short buffer under ASan.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i)
      sum += pixels[i];
    volatile std::uint32_t keep = sum;
    (void)keep;
  } else if (reason.empty() || reason.find('\n') != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}

// libFuzzer's own mutations, then, three times in four, every chunk's checksum made right,
// so that libpng reads past the mutated chunk instead of stopping at its checksum.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  if (seed % 4 == 0) return size;
  std::string png(reinterpret_cast<const char*>(data), size);
  pngfiles::fixChecksums(png);
  std::memcpy(data, png.data(), png.size());
  return png.size();
}
