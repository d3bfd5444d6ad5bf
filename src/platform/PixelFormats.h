#pragma once
// The window surface layouts the game can present in, as SDL names them and as pixman
// writes them. The compositor works at 8 bits a channel: a layout with fewer bits (16 and
// 15 bits a pixel, and the like) is composed in a 32-bit frame of its own and converted
// once, as the frame is shown, so that every blend is made at full precision and only
// the finished pixel is rounded down to the screen's bits.
#include <SDL.h>
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The pixman format that holds pixels laid out as SDL's `format` (native byte order), or
// nothing when pixman cannot write that layout (palettes, 10-bit channels, unknown ones).
std::optional<pixman_format_code_t> pixmanFormatOf(Uint32 format);

// SDL's name of a pixel format without its prefix: "RGB565", "UNKNOWN".
std::string pixelFormatName(Uint32 format);

// Whether frames are composed straight into this format (8 bits in each colour channel).
bool composedDirectly(pixman_format_code_t format);

// A frame composed at 8 bits a channel (x8r8g8b8) for a target of fewer bits, and its
// conversion into that target. The buffer is reused while the size stays the same.
class ConvertedFrame {
 public:
  ConvertedFrame() = default;
  ConvertedFrame(const ConvertedFrame&) = delete;
  ConvertedFrame& operator=(const ConvertedFrame&) = delete;

  // The 32-bit buffer for a frame of this size; null when that much memory cannot be had.
  std::uint32_t* frame(int width, int height);
  int stride() const { return width_ * 4; }

  // Converts the whole frame into `pixels` (`stride` bytes a row, `format`, the size of
  // the last frame()); false when pixman cannot.
  bool convertInto(void* pixels, int stride, pixman_format_code_t format) const;

 private:
  struct Free {
    void operator()(std::uint32_t* p) const;
  };
  std::unique_ptr<std::uint32_t, Free> pixels_;
  int width_ = 0, height_ = 0;
};

}  // namespace platform
