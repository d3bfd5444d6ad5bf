#include "ImageDecoder.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace platform {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// What one decode shares with libpng's callbacks. libpng reports an error by a longjmp
// back into decodeInto, so everything with a destructor lives here, in the caller's
// frame, and the jump skips none.
struct Decode {
  const unsigned char* bytes = nullptr;  // the whole file
  std::size_t size = 0;
  std::size_t offset = 0;  // how far libpng has read

  fw::BitmapData::Pixels pixels;
  png_uint_32 width = 0;
  png_uint_32 height = 0;

  // libpng's own errors and warnings, "; " between them, for the reason of a broken
  // file. A fixed buffer: nothing here may throw while libpng is on the stack.
  char said[512] = {};
  std::size_t saidLength = 0;
  // A reason of our own, given whole instead of libpng's (e.g. no memory for the pixels).
  const char* failure = nullptr;
};

void note(Decode& d, const char* message) {
  if (!message || !*message) return;
  const std::size_t room = sizeof d.said - 1 - d.saidLength;
  std::size_t n = std::strlen(message);
  if (d.saidLength > 0) {
    if (room < 2) return;
    std::memcpy(d.said + d.saidLength, "; ", 2);
    d.saidLength += 2;
  }
  n = std::min(n, sizeof d.said - 1 - d.saidLength);
  std::memcpy(d.said + d.saidLength, message, n);
  d.saidLength += n;
  d.said[d.saidLength] = '\0';
}

// libpng would print these on standard error; a broken picture must give exactly one
// line (the loader's), so they are kept for its reason instead.
void onError(png_structp png, png_const_charp message) {
  note(*static_cast<Decode*>(png_get_error_ptr(png)), message);
  png_longjmp(png, 1);
}
void onWarning(png_structp png, png_const_charp message) {
  note(*static_cast<Decode*>(png_get_error_ptr(png)), message);
}

void onRead(png_structp png, png_bytep out, std::size_t length) {
  Decode& d = *static_cast<Decode*>(png_get_io_ptr(png));
  if (length > d.size - d.offset) png_error(png, "the file ends too early");
  std::memcpy(out, d.bytes + d.offset, length);
  d.offset += length;
}

// The last of libpng's transformations: each 0xAARRGGBB word of a row multiplied by its
// alpha, as pictures are kept. libpng applies it to each pass's pixels before it places
// them, so an interlaced file's pixels too are premultiplied exactly once.
void premultiplyRow(png_structp, png_row_infop row, png_bytep data) {
  for (png_uint_32 x = 0; x < row->width; ++x) {
    std::uint32_t word;
    std::memcpy(&word, data + 4 * static_cast<std::size_t>(x), sizeof word);
    word = fw::BitmapData::premultiply(word);
    std::memcpy(data + 4 * static_cast<std::size_t>(x), &word, sizeof word);
  }
}

// Decodes d.bytes straight into d.pixels: one pass of libpng, which expands, reorders
// and fills in alpha row by row, so there is no intermediate picture and no conversion
// pass. False when libpng gave up (d.said says why) or on d.failure.
//
// The transformations are the ones SDL_image's loader applied when it decoded the
// game's pictures, and no more: 16-bit channels keep their high byte; palettes, grey and
// low bit depths expand to 8-bit RGB; a tRNS chunk becomes alpha. No gamma or colour-space
// correction is asked for, so each pixel is the file's own value, the one SDL_image gave
// (tests/image_decoder_test.cpp holds the two to that).
bool decodeInto(Decode& d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, onError, onWarning);
  if (!png) {
    d.failure = "cannot start the PNG decoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    d.failure = "cannot start the PNG decoder";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }

  png_set_read_fn(png, &d, onRead);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  // Each pixel as one native 0xAARRGGBB word, opaque where the file has no alpha.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  }
  png_set_read_user_transform_fn(png, premultiplyRow);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  const std::size_t wordsPerRow = d.width;
  if (png_get_rowbytes(png, info) != wordsPerRow * sizeof(std::uint32_t))
    png_error(png, "an unexpected pixel layout");
  // libpng refuses sides over 1,000,000 pixels (its default limit), so this cannot
  // overflow; it may still be more than there is memory for.
  d.pixels = fw::BitmapData::allocatePixels(wordsPerRow * d.height);
  if (!d.pixels) {
    d.failure = "there is not enough memory for its pixels";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Row by row into the final buffer; an interlaced file passes over it several times.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < d.height; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(d.pixels.get() + y * wordsPerRow), nullptr);
  // What follows the pixels (text, time, IEND) is not read: a file damaged only there
  // still shows its picture, as it always has.
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::string cannotRead(int error) {
  return std::string("cannot read the file (") + std::strerror(error) + ")";
}

}  // namespace

bool decodePng(const std::string& path, int& width, int& height,
               fw::BitmapData::Pixels& pixels, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    reason = "file not found";
    return false;
  }
  if (fs::is_directory(status)) {
    reason = "it is a directory, not an image file";
    return false;
  }

  // The whole file in one read: the pictures are small next to their pixels, and libpng
  // then reads from memory.
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    reason = cannotRead(errno ? errno : EIO);
    return false;
  }
  const std::uintmax_t expected = fs::file_size(path, ec);
  if (ec) {
    reason = cannotRead(ec.value());
    return false;
  }
  if (expected == 0) {
    reason = "the file is empty";
    return false;
  }
  const auto size = static_cast<std::size_t>(expected);
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
  if (!bytes) {
    reason = "there is not enough memory to read the file";
    return false;
  }
  errno = 0;
  const std::size_t got = std::fread(bytes.get(), 1, size, file.get());
  if (got < size && std::ferror(file.get())) {
    reason = cannotRead(errno ? errno : EIO);
    return false;
  }
  file.reset();
  if (got == 0) {
    reason = "the file is empty";
    return false;
  }
  if (got < sizeof kPngSignature || std::memcmp(bytes.get(), kPngSignature, sizeof kPngSignature) != 0) {
    reason = "not a PNG image";
    return false;
  }

  Decode d;
  d.bytes = bytes.get();
  d.size = got;
  if (!decodeInto(d)) {
    if (d.failure)
      reason = d.failure;
    else
      reason = std::string("broken PNG image (") + (d.saidLength ? d.said : "cannot decode it") + ")";
    return false;
  }
  width = static_cast<int>(d.width);
  height = static_cast<int>(d.height);
  pixels = std::move(d.pixels);
  return true;
}

void installImageDecoder() { fw::BitmapData::setDecoder(&decodePng); }

bool savePng(const std::string& path, int width, int height,
             const std::vector<std::uint32_t>& argb) {
  if (width <= 0 || height <= 0 ||
      argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return false;
  // Each native 0xAARRGGBB word lies in memory as B, G, R, A on a little-endian machine.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  const bool written = png_image_write_to_file(&image, path.c_str(), 0, argb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return written;
}

}  // namespace platform
