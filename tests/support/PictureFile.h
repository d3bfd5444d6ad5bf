#pragma once
// A PNG file's pixels as libpng's simplified API reads them: a second reading of the
// game's pictures, apart from the game's decoder and its asset table, for tests that hold
// what the game shows to what the files hold.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace picturefile {

// 0xAARRGGBB words with straight alpha, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
  bool empty() const { return px.empty(); }
};

// The picture in the file at `path`; an empty one, with libpng's reason in `why`, when it
// cannot be read.
inline Picture read(const std::string& path, std::string* why = nullptr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (png_image_begin_read_from_file(&image, path.c_str())) {
    image.format = PNG_FORMAT_BGRA;  // each pixel one native 0xAARRGGBB word
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.px.resize(static_cast<std::size_t>(p.width) * p.height);
    if (png_image_finish_read(&image, nullptr, p.px.data(), 0, nullptr)) return p;
  }
  if (why) *why = path + ": " + image.message;
  png_image_free(&image);
  return {};
}

// A straight-alpha colour as the game keeps pictures: each channel times the alpha / 255,
// rounded to the nearest (c * a / 255 is never halfway between two whole numbers).
inline std::uint32_t premultiplied(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  std::uint32_t out = argb & 0xFF000000u;
  for (int shift : {16, 8, 0}) out |= (((argb >> shift) & 0xFF) * a * 2 + 255) / 510 << shift;
  return out;
}

}  // namespace picturefile
