/*
 * Holds decoded pictures as premultiplied ARGB pixels and loads them through one process-wide
 * decoder that setDecoder installs. load first checks that the path's first folder exists, then
 * decodes. Any failure gives a stderr line and an empty BitmapData, never null. Both constructors
 * leave the object empty (zero size, no pixels) for bad sizes or missing pixels, and getPixel32
 * converts back to straight alpha.
 */
#include "BitmapData.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

namespace fw {

namespace {
// Built on first use, so it is ready whatever order static objects are initialised in.
BitmapData::Decoder& decoder() {
  static BitmapData::Decoder d;
  return d;
}
}  // namespace

std::uint64_t BitmapData::nextId() {
  static std::uint64_t counter = 0;
  return ++counter;
}

BitmapData::Pixels BitmapData::allocatePixels(std::size_t count) {
  // Default-initialised, so not zero-filled: the decoder writes every pixel once.
  return Pixels(new (std::nothrow) std::uint32_t[count]);
}

BitmapData::BitmapData(int width, int height, Pixels pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  if (width_ <= 0 || height_ <= 0 || !pixels_) {
    width_ = height_ = 0;
    pixels_.reset();
  }
}

BitmapData::BitmapData(int width, int height, const std::vector<std::uint32_t>& pixels) {
  // A size mismatch leaves the object empty: for example, 2 by 3 needs exactly 6 pixels.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return;
  pixels_ = allocatePixels(pixels.size());
  if (!pixels_) return;
  std::transform(pixels.begin(), pixels.end(), pixels_.get(), premultiply);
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
  // Absolute paths and bare file names pass unchecked; only a relative path with a folder part is
  // tested.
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
    // The key joins the working folder and the first folder. A repeat for the same key prints
    // nothing but still refuses the load.
    if (!told.insert(here + '/' + folder).second) return false;
  }
  std::string what;
  if (status.type() == fs::file_type::not_found) {
    what = "there is no \"" + folder + "\" folder in " + here;
  } else if (ec) {
    std::string why = ec.message();
    // Lowercased so the system message reads mid-sentence.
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
  // The decoder either returns false with its own reason, or fills in width, height and pixels. A
  // true result that still builds an empty object, such as width 0, counts as failure.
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
  return unpremultiply(pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                               static_cast<std::size_t>(x)]);
}

std::uint32_t BitmapData::premultiply(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  // Rounds to nearest: alpha 128 with red 255 gives (255*128+127)/255 = 128.
  auto times = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (times((argb >> 16) & 0xFF) << 16) | (times((argb >> 8) & 0xFF) << 8) |
         times(argb & 0xFF);
}

std::uint32_t BitmapData::unpremultiply(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  // Zero alpha has lost its colour, hence 0 above. For alpha 128 and channel 128, (128*255+64)/128
  // gives 255, and the min keeps any channel above alpha at 255.
  auto over = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (over((p >> 16) & 0xFF) << 16) | (over((p >> 8) & 0xFF) << 8) |
         over(p & 0xFF);
}

}  // namespace fw
