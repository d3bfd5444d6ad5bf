#pragma once
// Draws the framework's display list with an SDL_Renderer: pictures become textures once,
// vector drawings are rasterized by cairo at the scale they are shown and kept as textures
// until their drawing or their scale changes.
//
// Whatever is drawn texel for texel (a raster always is; a picture when unscaled at a whole
// pixel) is split once into rectangles of one alpha throughout and the blended pieces
// around them, each cut to its visible pixels. SDL's software renderer blends a
// per-pixel-alpha texture under an opacity several times slower than an alpha-less one
// under the same opacity, and copies an opaque rectangle at full opacity without blending
// at all; transparent margins and holes cost nothing once cut away. At full opacity the
// pixels come out exactly as from the whole texture.
//
// A frame's blits are made at its end, each without what a later opaque copy covers (the
// clear too, under a picture that fills the target).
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

  // How pixels are split for drawing texel for texel (rectangles relative to the pixels'
  // origin): rectangles of one alpha throughout, and rectangles that need per-pixel alpha
  // (with their highest alpha). Together they hold every visible pixel, and none overlaps
  // another; rectangles of alpha 0 inside the picture are left out.
  struct Part {
    SDL_Rect rect;
    Uint8 alpha;
  };
  struct Split {
    std::vector<Part> flat;
    std::vector<Part> blended;
  };
  static Split split(const std::uint32_t* pixels, int width, int height, int stride);

 private:
  // Textures for the parts of a Split. A flat part has a plain copy, drawn as the whole
  // picture was at full opacity (unblended where opaque), and an alpha-less twin for
  // drawing under an opacity, its one alpha given by the texture's alpha modulation.
  struct Layout {
    Split split;
    // A raster without opaque parts is drawn at full opacity in one piece, its visible
    // bounds, instead of part by part with the same per-pixel blend.
    SDL_Texture* whole = nullptr;
    SDL_Rect wholeRect{0, 0, 0, 0};
    std::vector<SDL_Texture*> copies;   // per flat part, ARGB8888 (none beside `whole`)
    std::vector<SDL_Texture*> flats;    // per flat part, RGB888 with alpha byte 0xFF
    std::vector<SDL_Texture*> blended;  // per blended part, ARGB8888
    Layout() = default;
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    ~Layout();
  };

  // One rasterized drawing: pixel (0, 0) lies `fracX`, `fracY` pixels left of and above
  // the drawing's bounds origin as it was placed when rasterized.
  struct Raster {
    Layout layout;
    int width = 0, height = 0;
    double fracX = 0, fracY = 0;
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
  // A picture's textures: its layout for texel-for-texel drawing, and the whole picture
  // for scaled, flipped or sub-pixel placements (made when first needed).
  struct Picture {
    Layout layout;
    SDL_Texture* whole = nullptr;
    bool wholeIsPiece = false;  // `whole` is the layout's one blended part, which covers it all
    bool opaque = false;        // every pixel has alpha 255
    bool failed = false;        // the renderer refused a layout texture: draw nothing
    bool wholeRefused = false;  // the renderer refused the whole picture
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();
  };

  std::shared_ptr<Raster> rasterize(const fw::Graphics& graphics, const fw::Transform& t,
                                    const fw::Rect& device);
  Picture& picture(const fw::BitmapData& data);
  SDL_Texture* wholeTexture(Picture& p, const fw::BitmapData& data);
  // Makes the layout's textures from the pixels; a picture's alpha-less twins are left to
  // be made when first needed (`picture`). False when the renderer refused one.
  bool makeTextures(Layout& layout, const std::uint32_t* pixels, int stride, bool picture);
  SDL_Texture* makeTexture(Uint32 format, const std::uint32_t* pixels, int stride,
                           const SDL_Rect& r, bool forceOpaque);
  // Draws a layout texel for texel with its origin at (x, y) under opacity `alpha`;
  // `source` gives a picture's pixels for textures made on first use.
  void drawLayout(Layout& layout, int x, int y, Uint8 alpha, const fw::BitmapData* source);
  // The frame's blits are kept and made at its end: what an opaque copy later in the frame
  // covers is left out of every blit before it (the clear included), since the copy
  // replaces those pixels whatever lay below.
  struct Blit {
    SDL_Texture* texture;
    SDL_Rect dst;       // texel for texel: the texture's size, at a whole pixel
    SDL_FRect placed;   // otherwise: scaled, flipped or at a sub-pixel place
    Uint8 alpha;
    SDL_BlendMode blend;
    SDL_ScaleMode scale;
    int flip;
    bool texelForTexel;
  };
  void blit(SDL_Texture* texture, const SDL_Rect& dst, Uint8 alpha, SDL_BlendMode blend);
  void blitPlaced(SDL_Texture* texture, const SDL_FRect& dst, Uint8 alpha, SDL_BlendMode blend,
                  SDL_ScaleMode scale, int flip);
  void replay();
  void evictStale();

  SDL_Renderer* renderer_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Picture>> bitmaps_;  // by BitmapData::id()
  std::unordered_map<std::uint64_t, GraphicsEntry> graphics_;           // by Graphics::id()
  std::unordered_map<RasterKey, std::shared_ptr<Raster>, RasterKeyHash> shared_;
  std::vector<Blit> blits_;                 // this frame's, in order
  std::vector<std::size_t> occluders_;      // indices of its large opaque copies, rising
  std::vector<SDL_Rect> fragments_, cut_;   // working space of replay()
  std::uint32_t clearColor_ = 0;
  bool plainTarget_ = false;  // drawn 1:1 onto the whole target: occlusion may be used
  SDL_Rect target_{0, 0, 0, 0};
  std::uint64_t frame_ = 0;
  std::uint64_t rasterizations_ = 0;
};

}  // namespace platform
