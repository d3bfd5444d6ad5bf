#include "ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define MELDORNS_CAPTURE_STDERR 1
#endif

#include "framework/BitmapData.h"

namespace platform {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct RWopsCloser {
  void operator()(SDL_RWops* rw) const {
    if (rw) SDL_RWclose(rw);
  }
};
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// libpng, as SDL_image sets it up, prints its errors and warnings straight to standard
// error. A broken picture must give exactly one line (the loader's), so the decoder's own
// chatter is caught while it runs and folded into the reason.
class StderrCapture {
 public:
  StderrCapture() {
#ifdef MELDORNS_CAPTURE_STDERR
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (!file_) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
      if (saved_ >= 0) close(saved_);
      saved_ = -1;
      std::fclose(file_);
      file_ = nullptr;
    }
#endif
  }
  ~StderrCapture() { finish(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts standard error back and returns what was written meanwhile, one "; " per line,
  // without libpng's "libpng error: " prefixes.
  std::string finish() {
    std::string text;
#ifdef MELDORNS_CAPTURE_STDERR
    if (!file_) return text;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::rewind(file_);
    std::string line;
    for (int c; (c = std::fgetc(file_)) != EOF;) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      addLine(text, line);
      line.clear();
    }
    addLine(text, line);
    std::fclose(file_);
    file_ = nullptr;
#endif
    return text;
  }

 private:
  static void addLine(std::string& text, std::string line) {
    for (const char* prefix : {"libpng error: ", "libpng warning: "})
      if (line.rfind(prefix, 0) == 0) line.erase(0, std::strlen(prefix));
    if (line.empty()) return;
    if (!text.empty()) text += "; ";
    text += line;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace

bool decodePng(const std::string& path, int& width, int& height,
               std::vector<std::uint32_t>& pixels, std::string& reason) {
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

  // SDL_RWFromFile reports fopen's failure without the errno text; ask errno first.
  errno = 0;
  std::unique_ptr<SDL_RWops, RWopsCloser> rw(SDL_RWFromFile(path.c_str(), "rb"));
  if (!rw) {
    reason = std::string("cannot read the file (") +
             (errno ? std::strerror(errno) : SDL_GetError()) + ")";
    return false;
  }
  unsigned char head[sizeof kPngSignature] = {};
  std::size_t got = SDL_RWread(rw.get(), head, 1, sizeof head);
  if (got == 0) {
    reason = "the file is empty";
    return false;
  }
  if (got < sizeof head || std::memcmp(head, kPngSignature, sizeof head) != 0) {
    reason = "not a PNG image";
    return false;
  }
  if (SDL_RWseek(rw.get(), 0, RW_SEEK_SET) < 0) {
    reason = std::string("cannot read the file (") + SDL_GetError() + ")";
    return false;
  }

  SDL_ClearError();
  StderrCapture capture;
  SurfacePtr decoded(IMG_LoadTyped_RW(rw.get(), 0, "PNG"));
  const std::string decoderSaid = capture.finish();
  if (!decoded) {
    const char* why = IMG_GetError();
    reason = std::string("broken PNG image (") + (why && *why ? why : "cannot decode it");
    if (!decoderSaid.empty()) reason += ": " + decoderSaid;
    reason += ")";
    return false;
  }
  SurfacePtr argb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) {
    reason = std::string("cannot convert the image's pixels (") + SDL_GetError() + ")";
    return false;
  }

  width = argb->w;
  height = argb->h;
  pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (SDL_MUSTLOCK(argb.get())) SDL_LockSurface(argb.get());
  const auto* base = static_cast<const unsigned char*>(argb->pixels);
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                base + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb->pitch),
                static_cast<std::size_t>(width) * sizeof(std::uint32_t));
  if (SDL_MUSTLOCK(argb.get())) SDL_UnlockSurface(argb.get());
  return true;
}

void installImageDecoder() {
  // Loads the PNG codec up front; IMG_Load would otherwise do it on first use.
  IMG_Init(IMG_INIT_PNG);
  fw::BitmapData::setDecoder(&decodePng);
}

bool savePng(const std::string& path, int width, int height,
             const std::vector<std::uint32_t>& argb) {
  if (width <= 0 || height <= 0 ||
      argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return false;
  // The surface only borrows the pixels; IMG_SavePNG reads them and never writes.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(argb.data()), width, height, 32,
      width * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888));
  if (!surface) return false;
  return IMG_SavePNG(surface.get(), path.c_str()) == 0;
}

}  // namespace platform
