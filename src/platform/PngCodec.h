#pragma once
// PNG reading and writing for the framework's pictures, on libpng: reading straight into
// the picture's own (premultiplied) pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/BitmapData.h"

namespace platform {

// What a picture may be. A side is at most the largest texture a renderer takes, and the
// pixels at most 64 MB (4096 x 4096): the game shows its pictures at most 620 x 800.
constexpr unsigned kMaxPictureSide = 16384;
constexpr unsigned kMaxPicturePixelsSide = 4096;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{kMaxPicturePixelsSide} * kMaxPicturePixelsSide;
// No file of such a picture comes near this: it would hold every pixel twice over,
// uncompressed at 16 bits a channel with alpha. A larger file is refused unread.
constexpr std::uint64_t kMaxPictureFileBytes = 2 * kMaxPicturePixels * 8;

// Makes fw::BitmapData::load decode PNG files. A file that is missing, not a regular file,
// empty, not a PNG, truncated, unreadable or too large gives the loader a reason instead
// of pixels.
void installImageDecoder();

// The decoder itself: fills width, height and width * height premultiplied 0xAARRGGBB
// pixels, or returns false with a human-readable reason. It opens only regular files and
// never blocks on one that is not; it checks the signature and the header's size before
// reading further, and takes memory for the pixels only once the size is allowed. Safe to
// call from any thread.
bool decodePng(const std::string& path, int& width, int& height,
               fw::BitmapData::Pixels& pixels, std::string& reason);

// Writes 0xAARRGGBB straight-alpha pixels (row by row, `width` * `height` of them) as a
// PNG file. False when the sizes do not match or the file cannot be written.
bool savePng(const std::string& path, int width, int height,
             const std::vector<std::uint32_t>& argb);

}  // namespace platform
