#pragma once
// A decoded picture. Loading never fails outright: a missing or broken file yields an
// empty picture and one line on standard error that names the file and the reason; a
// relative path whose first folder is missing from the working folder yields one line for
// that folder, where it was looked for and what to do, and none for each of its files.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fw {

class BitmapData {
 public:
  // Pixel storage as a decoder hands it over. allocatePixels leaves it uninitialised, so
  // a decoder writes each pixel once and nothing is zero-filled only to be overwritten;
  // it gives nullptr when there is not enough memory.
  using Pixels = std::unique_ptr<std::uint32_t[]>;
  static Pixels allocatePixels(std::size_t count);

  // Pixels are kept as 0xAARRGGBB words, row by row, with each colour already multiplied
  // by its alpha (premultiplied), so that renderers compose them as they are. The first
  // form takes `width` * `height` premultiplied pixels that the caller has filled (a
  // decoder); the second takes colours with straight alpha, as getPixel32 gives them, and
  // premultiplies them as it copies; it gives an empty picture when their number does not
  // match the size.
  BitmapData(int width, int height, Pixels pixels);
  BitmapData(int width, int height, const std::vector<std::uint32_t>& pixels);
  BitmapData() = default;  // an empty picture: 0 by 0
  // A picture is shared by pointer, never copied or moved: a moved-from one would keep
  // its size without its pixels, and a copy or a move would carry its id to a second
  // picture, under which renderers keep what they made from the first.
  BitmapData(const BitmapData&) = delete;
  BitmapData& operator=(const BitmapData&) = delete;
  BitmapData(BitmapData&&) = delete;
  BitmapData& operator=(BitmapData&&) = delete;

  static std::shared_ptr<BitmapData> load(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  // width() * height() premultiplied pixels, row by row; none for an empty picture.
  std::span<const std::uint32_t> pixels() const { return {pixels_.get(), count()}; }
  // The colour at (x, y) with straight alpha (0 outside the picture). Where alpha is low
  // the colour comes back only as closely as the premultiplied pixel holds it.
  std::uint32_t getPixel32(int x, int y) const;
  // Straight alpha to premultiplied and back, rounded.
  static std::uint32_t premultiply(std::uint32_t argb);
  static std::uint32_t unpremultiply(std::uint32_t premultiplied);
  std::uint64_t id() const { return id_; }

  // The image decoder is supplied by the platform layer. It fills width, height and
  // pixels (width * height premultiplied ones, from allocatePixels) and returns true, or
  // returns false with a human-readable reason.
  using Decoder = std::function<bool(const std::string& path, int& width, int& height,
                                     Pixels& pixels, std::string& reason)>;
  static void setDecoder(Decoder decoder);

 private:
  std::size_t count() const {
    return empty() ? 0 : static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }

  int width_ = 0;
  int height_ = 0;
  Pixels pixels_;
  std::uint64_t id_ = nextId();
  static std::uint64_t nextId();
};

}  // namespace fw
