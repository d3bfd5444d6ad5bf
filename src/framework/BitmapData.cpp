#include "BitmapData.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace fw {

namespace {
BitmapData::Decoder& decoder() {
  static BitmapData::Decoder d;
  return d;
}
}  // namespace

std::uint64_t BitmapData::nextId() {
  static std::uint64_t counter = 0;
  return ++counter;
}

namespace {

// A large buffer's pages are mapped in one call rather than one page fault at a time as
// the decoder first writes each: ~485 faults for a 620 x 800 picture, which cost more
// than decoding it on a machine where faults are slow. The contents are left as they are
// (nothing is zero-filled by us), and a kernel without this call simply declines it.
// Only buffers of up to 4 MB are mapped so (a full-screen picture of the game's takes
// 2 MB): a larger one is faulted in as its rows are written, so that a file declaring a
// large picture that ends early costs no more memory than the rows it holds.
void mapInAdvance(void* buffer, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kWorthIt = 256 * 1024;
  constexpr std::size_t kAtMost = 4 * 1024 * 1024;
  if (bytes < kWorthIt || bytes > kAtMost) return;
  const auto from = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t first = (from + kPage - 1) & ~static_cast<std::uintptr_t>(kPage - 1);
  const std::uintptr_t end = (from + bytes) & ~static_cast<std::uintptr_t>(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)buffer;
  (void)bytes;
#endif
}

}  // namespace

BitmapData::Pixels BitmapData::allocatePixels(std::size_t count) {
  // Default-initialised, so not zero-filled: the decoder writes every pixel once.
  Pixels pixels(new (std::nothrow) std::uint32_t[count]);
  if (pixels) mapInAdvance(pixels.get(), count * sizeof(std::uint32_t));
  return pixels;
}

BitmapData::BitmapData(int width, int height, Pixels pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  if (width_ <= 0 || height_ <= 0 || !pixels_) {
    width_ = height_ = 0;
    pixels_.reset();
  }
}

BitmapData::BitmapData(int width, int height, const std::vector<std::uint32_t>& pixels) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return;
  pixels_ = allocatePixels(pixels.size());
  if (!pixels_) return;
  std::copy(pixels.begin(), pixels.end(), pixels_.get());
  width_ = width;
  height_ = height;
}

void BitmapData::setDecoder(Decoder d) { decoder() = std::move(d); }

namespace {

// For a relative path whose first folder is not in the working folder (the game started
// from somewhere else), says so in one line: the folder, where it was looked for, why and
// what to do. The line stands for every file in that folder, so it is written once per
// folder and run, and none of its files is tried. True when the path may be loaded.
bool folderThere(const std::string& path) {
  namespace fs = std::filesystem;
  const std::size_t slash = path.find('/');
  if (path.empty() || path[0] == '/' || slash == std::string::npos || slash == 0) return true;
  const std::string folder = path.substr(0, slash);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (fs::is_directory(status)) return true;

  std::error_code cwdError;
  std::string here = fs::current_path(cwdError).string();
  if (cwdError) here = "the folder the game was started in";
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!told.insert(here + '/' + folder).second) return false;
  }
  std::string what;
  if (status.type() == fs::file_type::not_found) {
    what = "there is no \"" + folder + "\" folder in " + here;
  } else if (ec) {
    std::string why = ec.message();
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    what = "cannot open the \"" + folder + "\" folder in " + here + " (" + why + ")";
  } else {
    what = "\"" + folder + "\" in " + here + " is not a folder";
  }
  std::fprintf(stderr,
               "Meldorns: %s, so its pictures are left blank; start the game from the folder "
               "that holds \"%s\"\n",
               what.c_str(), folder.c_str());
  return false;
}

}  // namespace

std::shared_ptr<BitmapData> BitmapData::load(const std::string& path) {
  if (!folderThere(path)) return std::make_shared<BitmapData>();
  int w = 0, h = 0;
  Pixels pixels;
  std::string reason = "no image decoder is installed";
  if (decoder() && decoder()(path, w, h, pixels, reason)) {
    auto data = std::make_shared<BitmapData>(w, h, std::move(pixels));
    if (!data->empty()) return data;
    reason = "the image has no pixels";
  }
  std::fprintf(stderr, "Meldorns: cannot load image \"%s\": %s; it is left blank\n", path.c_str(),
               reason.c_str());
  return std::make_shared<BitmapData>();
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

}  // namespace fw
