#pragma once
// Composes the framework's display list into a 32-bit frame buffer with pixman: the
// window surface where the CPU draws, the streaming texture where a GPU presents, the
// headless host's buffer in tests. One drawing code for all three, so the frames that
// tests read are the pixels players see.
//
// Pictures are composed straight from their own (premultiplied) pixels; vector drawings
// are rasterized by cairo at the scale and sub-pixel place they are shown and kept until
// their drawing, scale or place changes; a lone rectangle on whole pixels is a solid fill
// and needs no raster. Pixman rounds every blend exactly (the result is within 2 per
// channel of the exact composite) and has SIMD paths for each of these copies.
//
// A frame's draws are kept and made at its end, starting from the last opaque copy that
// covers the whole target: whatever lies beneath it (the clear included) cannot show.
#include <pixman.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Renderer.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// Where a frame is composed: `height` rows of `width` pixels, `stride` bytes apart.
struct FrameTarget {
  void* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  pixman_format_code_t format = PIXMAN_x8r8g8b8;
};

class Compositor : public fw::Renderer {
 public:
  Compositor();
  ~Compositor() override;
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // The buffer the next frames are composed into; it must stay valid until it is
  // replaced or this object goes. False (and nothing drawn until the next call) when
  // pixman cannot take it.
  bool setTarget(const FrameTarget& target);

  void beginFrame(std::uint32_t backgroundColor) override;
  void drawGraphics(const fw::Graphics& graphics, const fw::Transform& transform,
                    double alpha) override;
  void drawBitmap(const fw::BitmapData& data, const fw::Transform& transform, double alpha,
                  bool smoothing, fw::PixelSnapping snapping) override;
  void endFrame() override;

  // Drops every raster and picture wrapper (they are made again when next drawn).
  void clearCache();

  // For tests and benchmarks: how many times a drawing was rasterized, and how many
  // rasters and picture wrappers are held now (a steady picture rasterizes nothing, and
  // neither count grows with the places a drawing has been shown at).
  std::uint64_t rasterizations() const { return rasterizations_; }
  std::size_t rasterCount() const { return shared_.size(); }
  std::size_t pictureCount() const { return pictures_.size(); }

 private:
  struct ImageUnref {
    void operator()(pixman_image_t* image) const;
  };
  using Image = std::unique_ptr<pixman_image_t, ImageUnref>;

  // One rasterized drawing: pixel (0, 0) lies `fracX`, `fracY` pixels left of and above
  // the drawing's bounds origin as it was placed when rasterized.
  struct Raster {
    cairo_surface_t* surface = nullptr;
    Image image;  // cairo's pixels; null when nothing could be rasterized
    int width = 0, height = 0;
    double fracX = 0, fracY = 0;
    Raster() = default;
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;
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
  // A picture's own pixels as pixman images: as they are, and, for an opaque picture,
  // read without alpha (pixman's faster path for it under an opacity).
  struct Picture {
    Image argb;
    Image xrgb;
    bool opaque = false;
    std::uint64_t lastFrame = 0;
  };
  struct Solid {
    Image image;
    std::uint64_t lastFrame = 0;
  };
  // One composite of the frame, made at its end.
  struct Draw {
    pixman_op_t op;
    pixman_image_t* source;
    pixman_image_t* mask;      // the opacity, or null at full opacity
    pixman_box32_t box;        // target pixels, inside the target
    int sourceX, sourceY;      // the source pixel at the box's top-left corner
    bool placed;               // scaled, mirrored or smoothed at a sub-pixel place
    pixman_transform_t transform;  // placed: box pixels (from its corner) to source
    pixman_filter_t filter;
  };

  std::shared_ptr<Raster> rasterize(const fw::Graphics& graphics, const fw::Transform& t,
                                    const fw::Rect& device, double fracX, double fracY);
  // The picture's wrappers, made when it is first drawn and marked as used in this frame;
  // null when pixman cannot take it.
  Picture* picture(const fw::BitmapData& data);
  pixman_image_t* opacity(std::uint8_t alpha);
  pixman_image_t* solid(std::uint32_t premultiplied);
  // Queues a composite of `source` with its pixel (0, 0) at target pixel (x, y).
  void place(pixman_op_t op, pixman_image_t* source, pixman_image_t* mask, long x, long y,
             long width, long height);
  bool clip(long x0, long y0, long x1, long y1, pixman_box32_t& box) const;
  bool coversTarget(const Draw& d) const;
  void evictStale();

  FrameTarget current_;
  Image target_;
  int targetWidth_ = 0, targetHeight_ = 0;
  std::uint32_t clearColor_ = 0;
  std::vector<Draw> draws_;  // this frame's, in order
  std::unordered_map<std::uint64_t, Picture> pictures_;       // by BitmapData::id()
  std::unordered_map<std::uint64_t, GraphicsEntry> graphics_;  // by Graphics::id()
  std::unordered_map<RasterKey, std::shared_ptr<Raster>, RasterKeyHash> shared_;
  std::array<Image, 256> opacities_;                      // solid masks by opacity byte
  std::unordered_map<std::uint32_t, Solid> solids_;       // solid fills by colour
  std::uint64_t frame_ = 0;
  std::uint64_t rasterizations_ = 0;
};

}  // namespace platform
