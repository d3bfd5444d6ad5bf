#include "Presenter.h"

#include "Memory.h"

namespace platform {

namespace {

// The window surface layouts the compositor writes into directly.
bool pixmanFormat(Uint32 sdl, pixman_format_code_t& format) {
  switch (sdl) {
    case SDL_PIXELFORMAT_RGB888: format = PIXMAN_x8r8g8b8; return true;
    case SDL_PIXELFORMAT_ARGB8888: format = PIXMAN_a8r8g8b8; return true;
    case SDL_PIXELFORMAT_BGR888: format = PIXMAN_x8b8g8r8; return true;
    case SDL_PIXELFORMAT_ABGR8888: format = PIXMAN_a8b8g8r8; return true;
    case SDL_PIXELFORMAT_RGB565: format = PIXMAN_r5g6b5; return true;
    default: return false;
  }
}

class SurfacePresenter : public Presenter {
 public:
  explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

  bool begin(FrameTarget& target) override {
    // SDL makes the surface again after a resize; asking each frame gets the current one.
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_ || !pixmanFormat(surface_->format->format, target.format)) return fail();
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return fail();
    target.pixels = surface_->pixels;
    target.width = surface_->w;
    target.height = surface_->h;
    target.stride = surface_->pitch;
    if (surface_->pixels != mapped_) {
      prefaultFresh(surface_->pixels, static_cast<std::size_t>(surface_->pitch) * static_cast<std::size_t>(surface_->h));
      mapped_ = surface_->pixels;
    }
    return true;
  }

  void finish() override {
    if (!surface_) return;
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    SDL_UpdateWindowSurface(window_);
  }

 private:
  bool fail() {
    surface_ = nullptr;
    return false;
  }

  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  void* mapped_ = nullptr;
};

class TexturePresenter : public Presenter {
 public:
  explicit TexturePresenter(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TexturePresenter() override {
    lost();
    SDL_DestroyRenderer(renderer_);
  }

  bool begin(FrameTarget& target) override {
    locked_ = false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    if (!texture_ || w != width_ || h != height_) {
      lost();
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

}  // namespace

std::unique_ptr<Presenter> Presenter::windowSurface(SDL_Window* window) {
  pixman_format_code_t format;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || !pixmanFormat(surface->format->format, format)) return nullptr;
  return std::make_unique<SurfacePresenter>(window);
}

std::unique_ptr<Presenter> Presenter::texture(SDL_Window* window, Uint32 flags) {
  // No vsync: frames are paced by the host's loop, and an idle game presents nothing.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
  if (!renderer) return nullptr;
  return std::make_unique<TexturePresenter>(renderer);
}

}  // namespace platform
