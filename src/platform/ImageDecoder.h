#pragma once
// PNG reading and writing for the framework's pictures, on libpng: reading straight into
// the picture's own (premultiplied) pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/BitmapData.h"

namespace platform {

// Makes fw::BitmapData::load decode PNG files. A file that is missing, empty, not a PNG,
// truncated or unreadable gives the loader a reason instead of pixels.
void installImageDecoder();

// The decoder itself: fills width, height and width * height premultiplied 0xAARRGGBB
// pixels, or returns false with a human-readable reason. Safe to call from any thread.
bool decodePng(const std::string& path, int& width, int& height,
               fw::BitmapData::Pixels& pixels, std::string& reason);

// Writes 0xAARRGGBB straight-alpha pixels (row by row, `width` * `height` of them) as a
// PNG file. False when the sizes do not match or the file cannot be written.
bool savePng(const std::string& path, int width, int height,
             const std::vector<std::uint32_t>& argb);

}  // namespace platform
