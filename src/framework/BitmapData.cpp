#include "BitmapData.h"

#include <cstdio>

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

BitmapData::BitmapData(int width, int height, std::vector<std::uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  if (width_ <= 0 || height_ <= 0 ||
      pixels_.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {
    width_ = height_ = 0;
    pixels_.clear();
  }
}

void BitmapData::setDecoder(Decoder d) { decoder() = std::move(d); }

std::shared_ptr<BitmapData> BitmapData::load(const std::string& path) {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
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
