/*
 * Maps SDL pixel formats to pixman formats, gives them short names, and keeps an x8r8g8b8 frame
 * for targets with fewer bits. A caller takes the buffer from ConvertedFrame::frame and composes
 * into it. convertInto then copies it into the target's layout with a pixman SRC composite, at the
 * size of the last successful frame call.
 */
#include "PixelFormats.h"

#include <cstdlib>
#include <cstring>

namespace platform {

std::optional<pixman_format_code_t> pixmanFormatOf(Uint32 format) {
  pixman_format_code_t code;
  switch (format) {
    // SDL's packed formats are native-endian words, as pixman's are.
    case SDL_PIXELFORMAT_RGB888: code = PIXMAN_x8r8g8b8; break;
    case SDL_PIXELFORMAT_ARGB8888: code = PIXMAN_a8r8g8b8; break;
    case SDL_PIXELFORMAT_BGR888: code = PIXMAN_x8b8g8r8; break;
    case SDL_PIXELFORMAT_ABGR8888: code = PIXMAN_a8b8g8r8; break;
    case SDL_PIXELFORMAT_RGBX8888: code = PIXMAN_r8g8b8x8; break;
    case SDL_PIXELFORMAT_RGBA8888: code = PIXMAN_r8g8b8a8; break;
    case SDL_PIXELFORMAT_BGRX8888: code = PIXMAN_b8g8r8x8; break;
    case SDL_PIXELFORMAT_BGRA8888: code = PIXMAN_b8g8r8a8; break;
    case SDL_PIXELFORMAT_RGB565: code = PIXMAN_r5g6b5; break;
    case SDL_PIXELFORMAT_BGR565: code = PIXMAN_b5g6r5; break;
    case SDL_PIXELFORMAT_RGB555: code = PIXMAN_x1r5g5b5; break;
    case SDL_PIXELFORMAT_BGR555: code = PIXMAN_x1b5g5r5; break;
    case SDL_PIXELFORMAT_ARGB1555: code = PIXMAN_a1r5g5b5; break;
    case SDL_PIXELFORMAT_ABGR1555: code = PIXMAN_a1b5g5r5; break;
    case SDL_PIXELFORMAT_RGB444: code = PIXMAN_x4r4g4b4; break;
    case SDL_PIXELFORMAT_ARGB4444: code = PIXMAN_a4r4g4b4; break;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // SDL's 24-bit formats are byte arrays; pixman reads three bytes as a little-endian
    // word here, so SDL's bytes R, G, B are pixman's b8g8r8.
    case SDL_PIXELFORMAT_RGB24: code = PIXMAN_b8g8r8; break;
    case SDL_PIXELFORMAT_BGR24: code = PIXMAN_r8g8b8; break;
#endif
    default: return std::nullopt;
  }
  // A listed code that pixman cannot use as a destination is refused like an unlisted format, so
  // the caller has a single case for both.
  if (!pixman_format_supported_destination(code)) return std::nullopt;
  return code;
}

std::string pixelFormatName(Uint32 format) {
  const char* name = SDL_GetPixelFormatName(format);
  // A name such as SDL_PIXELFORMAT_RGB565 loses its 16-character prefix and becomes RGB565; a name
  // without that prefix is returned whole.
  return std::strncmp(name, "SDL_PIXELFORMAT_", 16) == 0 ? name + 16 : name;
}

bool composedDirectly(pixman_format_code_t format) {
  // x8r8g8b8, a8b8g8r8 and the 24-bit b8g8r8 pass; r5g6b5 has 5, 6 and 5 bits, so it goes through
  // ConvertedFrame.
  return PIXMAN_FORMAT_R(format) == 8 && PIXMAN_FORMAT_G(format) == 8 && PIXMAN_FORMAT_B(format) == 8;
}

void ConvertedFrame::Free::operator()(std::uint32_t* p) const { std::free(p); }

std::uint32_t* ConvertedFrame::frame(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // With a buffer already held at the same size, it is reused as it is, old pixels included.
  if (pixels_ && width == width_ && height == height_) return pixels_.get();
  // The old buffer is freed before the new one is allocated, so both never take memory together; a
  // failed allocation leaves no buffer and a zero size.
  pixels_.reset();
  width_ = height_ = 0;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // A window too large for the memory left is refused here, not ended with an exception.
  pixels_.reset(static_cast<std::uint32_t*>(std::malloc(bytes)));
  if (!pixels_) return nullptr;
  width_ = width;
  height_ = height;
  return pixels_.get();
}

bool ConvertedFrame::convertInto(void* pixels, int stride, pixman_format_code_t format) const {
  if (!pixels_ || !pixels) return false;
  // Both images wrap the existing memory; PIXMAN_OP_SRC overwrites every target pixel within the
  // last frame's width and height.
  pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, width_, height_, pixels_.get(), this->stride());
  pixman_image_t* to = pixman_image_create_bits(format, width_, height_, static_cast<std::uint32_t*>(pixels), stride);
  const bool made = from && to;
  if (made) pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, width_, height_);
  if (from) pixman_image_unref(from);
  if (to) pixman_image_unref(to);
  return made;
}

}  // namespace platform
