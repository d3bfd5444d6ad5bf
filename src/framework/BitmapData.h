#pragma once
// A decoded picture. Loading never fails outright: a missing or broken file yields an
// empty picture and one line on standard error that names the file and the reason.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fw {

class BitmapData {
 public:
  // Pixels are 0xAARRGGBB, straight (not premultiplied) alpha, row by row.
  BitmapData(int width, int height, std::vector<std::uint32_t> pixels);
  BitmapData() = default;  // an empty picture: 0 by 0

  static std::shared_ptr<BitmapData> load(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  std::uint32_t getPixel32(int x, int y) const;
  std::uint64_t id() const { return id_; }

  // The image decoder is supplied by the platform layer. It fills width, height and
  // pixels and returns true, or returns false with a human-readable reason.
  using Decoder = std::function<bool(const std::string& path, int& width, int& height,
                                     std::vector<std::uint32_t>& pixels, std::string& reason)>;
  static void setDecoder(Decoder decoder);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::uint64_t id_ = nextId();
  static std::uint64_t nextId();
};

}  // namespace fw
