/*
 * Puts frames on an SDL window in one of two ways: SurfacePresenter lends the window surface's
 * memory (or, when composedDirectly rejects its format, a ConvertedFrame buffer in x8r8g8b8 that
 * finish converts into it), and TexturePresenter lends a locked streaming texture that finish
 * copies to the screen. open builds each of the plan's ways through make, stops at the first that
 * works and wraps it in LastSizeThatWorked, which resizes the window back to the last size that
 * drew. Each frame is begin, then finish; finish only releases and shows what begin set up.
 */
#include "Presenter.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/Error.h"
#include "framework/Pages.h"
#include "platform/PixelFormats.h"

namespace platform {

namespace {

class SurfacePresenter : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  bool begin(FrameTarget& target) override {
    // SDL makes the surface again after a resize; asking each frame gets the current one.
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return fail();
    const std::optional<pixman_format_code_t> format = pixmanFormatOf(surface_->format->format);
    if (!format) {
      SDL_SetError("the window surface's pixel format %s is not one the game writes",
                   pixelFormatName(surface_->format->format).c_str());
      return fail();
    }
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return fail();
    format_ = *format;
    void* pixels = surface_->pixels;
    int stride = surface_->pitch;
    // The compositor draws into converted_ at 8 bits a channel, and finish writes that into the
    // surface in format_.
    if (!composedDirectly(format_)) {
      pixels = converted_.frame(surface_->w, surface_->h);
      stride = converted_.stride();
      if (!pixels) {
        SDL_OutOfMemory();
        return fail();
      }
    }
    target = FrameTarget{pixels, surface_->w, surface_->h, stride,
                         composedDirectly(format_) ? format_ : PIXMAN_x8r8g8b8};
    // The buffer's pages go to fw::mapPagesNow once for each new buffer address, such as after a
    // resize, not in every frame.
    if (pixels != mapped_) {
      fw::mapPagesNow(pixels, static_cast<std::size_t>(stride) * static_cast<std::size_t>(surface_->h));
      mapped_ = pixels;
    }
    return true;
  }

  void finish() override {
    if (!surface_) return;
    // After a failed begin, fail has set surface_ to null, so this returns at once and shows
    // nothing.
    if (!composedDirectly(format_)) converted_.convertInto(surface_->pixels, surface_->pitch, format_);
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    SDL_UpdateWindowSurface(window_);
  }

 private:
  // Called on every failed begin; it unlocks only a surface that is still locked, and clears
  // surface_ so that the following finish does nothing.
  bool fail() {
    if (surface_ && SDL_MUSTLOCK(surface_) && surface_->locked) SDL_UnlockSurface(surface_);
    surface_ = nullptr;
    return false;
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  pixman_format_code_t format_ = PIXMAN_x8r8g8b8;
  ConvertedFrame converted_;  // for layouts of fewer than 8 bits a channel
  void* mapped_ = nullptr;
};

class TexturePresenter : public Presenter {
 public:
  explicit TexturePresenter(SDL_Renderer* renderer) : renderer_(renderer) {}
  // The texture belongs to the renderer, so it is destroyed first.
  ~TexturePresenter() override {
    lost();
    SDL_DestroyRenderer(renderer_);
  }

  bool begin(FrameTarget& target) override {
    // Cleared first, so that a finish after any failed step below neither unlocks nor presents.
    locked_ = false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    // lost() sets the size to 0 x 0, so the next begin makes a new texture even when the output is
    // still, say, 800 x 600.
    if (!texture_ || w != width_ || h != height_) {
      lost();
      // RGB888 is the x8r8g8b8 layout the target below declares; with no blending, the copy in
      // finish replaces the window's pixels.
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (!texture_) return false;
      SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
      width_ = w;
      height_ = h;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
    locked_ = true;
    target = FrameTarget{pixels, w, h, pitch, PIXMAN_x8r8g8b8};
    return true;
  }

  void finish() override {
    if (!locked_) return;
    locked_ = false;
    SDL_UnlockTexture(texture_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void lost() override {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    width_ = height_ = 0;
  }

 private:
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0;
  bool locked_ = false;
};

// Keeps the game on screen when a frame of the window's new size cannot be had (a window
// larger than memory allows): one line, and the window goes back to the last size whose
// frames could be drawn.
class LastSizeThatWorked : public Presenter {
 public:
  LastSizeThatWorked(SDL_Window* window, std::unique_ptr<Presenter> inner)
      : window_(window), inner_(std::move(inner)) {}

  bool begin(FrameTarget& target) override {
    int w = 0, h = 0;
    // The size is read before the inner begin, so a success records exactly the size that was
    // drawn.
    SDL_GetWindowSize(window_, &w, &h);
    if (inner_->begin(target)) {
      goodW_ = w;
      goodH_ = h;
      // Cleared on success, so that the same size failing again later is reported again.
      failedW_ = failedH_ = 0;
      return true;
    }
    // Said once for each size that fails, not in every frame.
    if (w > 0 && h > 0 && (w != failedW_ || h != failedH_)) {
      failedW_ = w;
      failedH_ = h;
      // Copied before SDL_SetWindowSize, which could set a different error.
      const std::string error = SDL_GetError();
      if (goodW_ > 0 && (w != goodW_ || h != goodH_)) {
        std::fprintf(stderr, "Meldorns: the game window cannot be drawn at %d x %d (%s); it goes back to %d x %d\n",
                     w, h, error.c_str(), goodW_, goodH_);
        SDL_SetWindowSize(window_, goodW_, goodH_);
      } else {
        std::fprintf(stderr, "Meldorns: the game window cannot be drawn at %d x %d (%s)\n", w, h, error.c_str());
      }
      std::fflush(stderr);
    }
    return false;
  }
  void finish() override { inner_->finish(); }
  void lost() override { inner_->lost(); }

 private:
  SDL_Window* window_;
  std::unique_ptr<Presenter> inner_;
  int goodW_ = 0, goodH_ = 0;
  int failedW_ = 0, failedH_ = 0;
};

// Matches names without regard to case; -1 when this SDL has no renderer by that name.
int rendererIndex(const std::string& name) {
  const int count = SDL_GetNumRenderDrivers();
  for (int i = 0; i < count; ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && SDL_strcasecmp(info.name, name.c_str()) == 0) return i;
  }
  return -1;
}

std::unique_ptr<Presenter> windowSurface(SDL_Window* window) {
  // The format is checked before the surface is made: from SDL 2.28 on, a window that has
  // a surface cannot have a renderer, and the next way may be one.
  const Uint32 format = SDL_GetWindowPixelFormat(window);
  if (!pixmanFormatOf(format)) {
    SDL_SetError("the window's pixel format %s is not one the game writes", pixelFormatName(format).c_str());
    return nullptr;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return nullptr;
  if (!pixmanFormatOf(surface->format->format)) {
    const std::string name = pixelFormatName(surface->format->format);
#if SDL_VERSION_ATLEAST(2, 28, 0)
    // Leaves no surface on the window, because from SDL 2.28 on a surface would keep the next way,
    // a renderer, from being made.
    SDL_DestroyWindowSurface(window);
#endif
    SDL_SetError("the window surface's pixel format %s is not one the game writes", name.c_str());
    return nullptr;
  }
  return std::make_unique<SurfacePresenter>(window);
}

std::unique_ptr<Presenter> renderer(SDL_Window* window, const std::string& name) {
  const int index = rendererIndex(name);
  if (index < 0) {
    SDL_SetError("this SDL has no %s renderer", name.c_str());
    return nullptr;
  }
  // No vsync: frames are paced by the host's loop, and an idle game presents nothing.
  SDL_Renderer* made = SDL_CreateRenderer(window, index, 0);
  if (!made) return nullptr;
  return std::make_unique<TexturePresenter>(made);
}

}  // namespace

// make, like the helpers it calls, returns null with SDL's error set when the way cannot be had.
std::unique_ptr<Presenter> Presenter::make(SDL_Window* window, const PresentWay& way) {
  return way.kind == PresentWay::Kind::WindowSurface ? windowSurface(window) : renderer(window, way.renderer);
}

std::unique_ptr<Presenter> Presenter::open(SDL_Window* window, const PresentPlan& plan) {
  if (!plan.notice.empty()) {
    std::fprintf(stderr, "Meldorns: %s\n", plan.notice.c_str());
    std::fflush(stderr);
  }
  std::string failures;
  // Starts as the reason known before trying; if the asked way is tried and fails, the error it
  // gave replaces it.
  std::string askedFailure = plan.askedUnusable;
  for (const PresentWay& way : plan.ways) {
    std::unique_ptr<Presenter> made = make(window, way);
    if (!made) {
      const std::string error = SDL_GetError();
      failures += (failures.empty() ? "" : "; ") + way.describe() + ": " + error;
      if (plan.asked && way == *plan.asked) askedFailure = error;
      continue;
    }
    std::string taken = way.describe();
    if (way.kind == PresentWay::Kind::WindowSurface) {
      const Uint32 format = SDL_GetWindowPixelFormat(window);
      const std::optional<pixman_format_code_t> code = pixmanFormatOf(format);
      taken += " in " + pixelFormatName(format) +
               (code && !composedDirectly(*code) ? ", composed at 8 bits a channel and converted" : "");
    }
    SDL_LogInfo(SDL_LOG_CATEGORY_RENDER, "Meldorns: frames reach the window through %s (%s)%s%s", taken.c_str(),
                plan.reason.c_str(), failures.empty() ? "" : "; not through ", failures.c_str());
    // Only when SDL_RENDER_DRIVER named a way and another was taken, for example the asked opengl
    // renderer failed and the window surface was used.
    if (plan.asked && !(way == *plan.asked)) {
      std::fprintf(stderr, "Meldorns: SDL_RENDER_DRIVER=%s: %s cannot be had here (%s); the game draws through %s\n",
                   plan.askedName.c_str(), plan.asked->describe().c_str(), askedFailure.c_str(),
                   way.describe().c_str());
      std::fflush(stderr);
    }
    return std::make_unique<LastSizeThatWorked>(window, std::move(made));
  }
  // Empty only when the plan had no ways at all.
  if (failures.empty()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    failures = std::string("SDL offers no way to draw in a ") + (driver ? driver : "") + " window";
  }
  throw fw::Error("Cannot draw in the game window (" + failures + ")");
}

}  // namespace platform
