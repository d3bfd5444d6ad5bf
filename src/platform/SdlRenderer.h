#pragma once
// Draws the framework's display list with an SDL_Renderer: pictures become textures once,
// vector drawings are rasterized by cairo at the scale they are shown and kept as textures
// until their drawing or their scale changes.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Renderer.h"

namespace platform {

class SdlRenderer : public fw::Renderer {
 public:
  // Does not own `renderer`; this object must go before it.
  explicit SdlRenderer(SDL_Renderer* renderer);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void beginFrame(std::uint32_t backgroundColor) override;
  void drawGraphics(const fw::Graphics& graphics, const fw::Transform& transform,
                    double alpha) override;
  void drawBitmap(const fw::BitmapData& data, const fw::Transform& transform, double alpha,
                  bool smoothing, fw::PixelSnapping snapping) override;
  void endFrame() override;

  // Drops every texture (the SDL renderer lost them, or memory is wanted back).
  void clearCache();

  // How many times a drawing was rasterized, and how many rasters exist (for tests and
  // benchmarks: a steady picture rasterizes nothing).
  std::uint64_t rasterizations() const { return rasterizations_; }
  std::size_t rasterCount() const { return shared_.size(); }

 private:
  // One rasterized drawing: a texture whose pixel (0, 0) lies `fracX`, `fracY` pixels left
  // of and above the drawing's bounds origin as it was placed when rasterized.
  struct Raster {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    double fracX = 0, fracY = 0;
    ~Raster();
  };
  // What a raster depends on: the shapes, the scale and the sub-pixel placement.
  struct RasterKey {
    std::vector<fw::FillShape> shapes;
    double sx, sy, fracX, fracY;
    bool operator==(const RasterKey& o) const;
  };
  struct RasterKeyHash {
    std::size_t operator()(const RasterKey& k) const;
  };
  struct GraphicsEntry {
    std::uint64_t version = 0;
    double sx = 0, sy = 0;
    std::shared_ptr<Raster> raster;
    std::uint64_t lastFrame = 0;
  };

  std::shared_ptr<Raster> rasterize(const fw::Graphics& graphics, const fw::Transform& t,
                                    const fw::Rect& device);
  SDL_Texture* bitmapTexture(const fw::BitmapData& data);
  void evictStale();

  SDL_Renderer* renderer_;
  std::unordered_map<std::uint64_t, SDL_Texture*> bitmaps_;         // by BitmapData::id()
  std::unordered_map<std::uint64_t, GraphicsEntry> graphics_;       // by Graphics::id()
  std::unordered_map<RasterKey, std::shared_ptr<Raster>, RasterKeyHash> shared_;
  std::uint64_t frame_ = 0;
  std::uint64_t rasterizations_ = 0;
};

}  // namespace platform
