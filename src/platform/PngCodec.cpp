#include "PngCodec.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "Memory.h"

namespace platform {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The signature and the whole header chunk (length, type, 13 bytes of data, checksum).
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 13 + 4;


class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// What one decode shares with libpng's callbacks. libpng reports an error by a longjmp
// back into decodeInto, so everything with a destructor lives here, in the caller's
// frame, and the jump skips none.
struct Decode {
  int fd = -1;
  // Bytes read from the file and not yet handed to libpng. The header is read into it
  // first, checked, and then given to libpng like the rest.
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t bufferStart = 0;
  std::size_t bufferEnd = 0;
  int readError = 0;  // errno of a failed read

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

constexpr std::size_t kBufferBytes = 64 * 1024;

// Reads more of the file into the empty buffer: false at the end of the file or on an
// error (d.readError).
bool refill(Decode& d) {
  for (;;) {
    const ssize_t n = ::read(d.fd, d.buffer.get(), kBufferBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) d.readError = errno;
    d.bufferStart = 0;
    d.bufferEnd = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0;
  }
}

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
  while (length > 0) {
    if (d.bufferStart == d.bufferEnd && !refill(d)) {
      if (d.readError) png_error(png, "the file cannot be read");
      png_error(png, "the file ends too early");
    }
    const std::size_t n = std::min(length, d.bufferEnd - d.bufferStart);
    std::memcpy(out, d.buffer.get() + d.bufferStart, n);
    d.bufferStart += n;
    out += n;
    length -= n;
  }
}

// The last of libpng's transformations: each 0xAARRGGBB word of a row multiplied by its
// alpha, as pictures are kept. libpng applies it to each pass's pixels before it places
// them, so an interlaced file's pixels too are premultiplied exactly once.
void premultiplyRow(png_structp, png_row_infop row, png_bytep data) {
  for (png_uint_32 x = 0; x < row->width; ++x) {
    std::uint32_t word;
    std::memcpy(&word, data + 4 * static_cast<std::size_t>(x), sizeof word);
    if (word >= 0xFF000000u) continue;  // opaque: as it is (most pixels of most pictures)
    word = fw::BitmapData::premultiply(word);
    std::memcpy(data + 4 * static_cast<std::size_t>(x), &word, sizeof word);
  }
}

// Decodes the file straight into d.pixels: one pass of libpng, which expands, reorders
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
  // Only the chunks that make the pixels are read: text, colour profiles, suggested
  // palettes and the like are skipped unread into memory (a file could otherwise make
  // libpng keep hundreds of them, megabytes each). Without gamma, background or shift
  // transformations no other chunk changes a pixel.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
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

  // The size was checked in the header before libpng saw it; libpng read the same bytes.
  if (png_get_image_width(png, info) != d.width || png_get_image_height(png, info) != d.height)
    png_error(png, "an inconsistent header");
  const std::size_t wordsPerRow = d.width;
  if (png_get_rowbytes(png, info) != wordsPerRow * sizeof(std::uint32_t))
    png_error(png, "an unexpected pixel layout");
  d.pixels = fw::BitmapData::allocatePixels(wordsPerRow * d.height);
  if (!d.pixels) {
    d.failure = "there is not enough memory for its pixels";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Its pages mapped in at once, by the rule for fresh buffers: a full-screen picture's
  // ~500 faults would cost more than decoding it where faults are slow.
  prefaultFresh(d.pixels.get(), wordsPerRow * d.height * sizeof(std::uint32_t));
  // Row by row into the final buffer; an interlaced file passes over it several times.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < d.height; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(d.pixels.get() + y * wordsPerRow), nullptr);
  // What follows the pixels (text, time, IEND) is not read: a file damaged only there
  // still shows its picture, as it always has.
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// A reason from the system in words: "no such file or directory", "permission denied".
std::string inWords(int error) {
  std::string words = std::generic_category().message(error);
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something else";
}

std::string notRegular(mode_t mode) { return std::string("it is not a regular file but ") + kindOf(mode); }

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1000 * 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  else
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::uint32_t bigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Why a picture of this size is refused, or empty when the game can show it.
std::string tooLarge(std::uint32_t width, std::uint32_t height) {
  char text[160];
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    std::snprintf(text, sizeof text, "it is %" PRIu32 " x %" PRIu32
                  " pixels, more than the %u x %u the game can show",
                  width, height, kMaxPictureSide, kMaxPictureSide);
    return text;
  }
  if (std::uint64_t{width} * height > kMaxPicturePixels) {
    std::snprintf(text, sizeof text, "it is %" PRIu32 " x %" PRIu32
                  " pixels, more than the %llu pixels (%u x %u) the game can show",
                  width, height, static_cast<unsigned long long>(kMaxPicturePixels),
                  kMaxPicturePixelsSide, kMaxPicturePixelsSide);
    return text;
  }
  return {};
}

// Reads the signature and the header into d.buffer and checks them: false with the
// reason when the file is no PNG or its picture is too large. A file too short for a
// header, or with a damaged one, is left to libpng, which says what is wrong with it.
bool checkHeader(Decode& d, std::string& reason) {
  while (d.bufferEnd < kHeaderBytes) {
    const ssize_t n = ::read(d.fd, d.buffer.get() + d.bufferEnd, kBufferBytes - d.bufferEnd);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = "the file cannot be read: " + inWords(errno);
      return false;
    }
    if (n == 0) break;
    d.bufferEnd += static_cast<std::size_t>(n);
  }
  const unsigned char* bytes = d.buffer.get();
  if (d.bufferEnd < sizeof kPngSignature ||
      std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0) {
    reason = "not a PNG image";
    return false;
  }
  if (d.bufferEnd < kHeaderBytes || bigEndian32(bytes + 8) != 13 ||
      std::memcmp(bytes + 12, "IHDR", 4) != 0)
    return true;
  d.width = bigEndian32(bytes + 16);
  d.height = bigEndian32(bytes + 20);
  reason = tooLarge(d.width, d.height);
  return reason.empty();
}

}  // namespace

bool decodePng(const std::string& path, int& width, int& height,
               fw::BitmapData::Pixels& pixels, std::string& reason) {
  // Non-blocking, so that a named pipe or a device never holds the game up: nothing but a
  // regular file is read.
  OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.fd() < 0) {
    const int error = errno;
    struct stat st;
    // A socket cannot be opened at all; say what it is rather than the error.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      reason = notRegular(st.st_mode);
    else
      reason = inWords(error);
    return false;
  }
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) {
    reason = "the file cannot be read: " + inWords(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = notRegular(st.st_mode);
    return false;
  }
  if (st.st_size == 0) {
    reason = "the file is empty";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxPictureFileBytes) {
    reason = "the file is " + megabytes(static_cast<std::uint64_t>(st.st_size)) +
             ", far larger than any picture the game can show";
    return false;
  }

  Decode d;
  d.fd = file.fd();
  d.buffer.reset(new (std::nothrow) unsigned char[kBufferBytes]);
  if (!d.buffer) {
    reason = "there is not enough memory to read the file";
    return false;
  }
  if (!checkHeader(d, reason)) return false;
  if (!decodeInto(d)) {
    if (d.failure)
      reason = d.failure;
    else if (d.readError)
      reason = "the file cannot be read: " + inWords(d.readError);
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
