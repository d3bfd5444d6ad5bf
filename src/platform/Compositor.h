#pragma once
// Composes the framework's display list into a 32-bit frame buffer with pixman: the
// window surface where the CPU draws, the streaming texture where a GPU presents, the
// headless host's buffer in tests. One drawing code for all three, so the frames that
// tests read are the pixels players see.
//
// Pictures are composed straight from their own (premultiplied) pixels; vector drawings
// are rasterized by cairo at the scale and sub-pixel place they are shown, and a raster
// is drawn only where it was made for: a drawing that moves or comes to rest anywhere
// looks exactly as one drawn there from the start. A drawing of one shape is rasterized
// as its coverage alone, and its colour laid through that coverage into its raster:
// drawings of one shape in every colour (the cubes) share the rasterizing at each place.
// A lone rectangle on whole pixels is a solid fill and needs no raster. Pixman rounds
// every blend exactly (the result is within 2 per channel of the exact composite) and has
// SIMD paths for each of these copies.
//
// A frame's draws are kept and made at its end, starting from the last opaque copy that
// covers the whole target: whatever lies beneath it (the clear included) cannot show.
//
// What is made for drawing (rasters, coverages, the pictures' pixman wrappers, solid fills
// and opacities) is kept between frames under one rule, applied at the end of each frame
// once its composites are made (see evict()).
#include <pixman.h>

#include <cstdint>
#include <cstddef>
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

  // Drops everything that is kept (it is made again when next drawn). Within a frame it
  // takes effect at the frame's end: the frame's queued composites draw from it.
  void clearCache();

  // What is kept may hold this many bytes (a raster's pixels, and a nominal amount for
  // each wrapper) besides what the frame just drawn used. The game's drawings at rest take
  // half of it (its two buttons most); the rest holds rasters of places that falls have
  // passed through. The cubes at every place of every fall would take some 3 MB: making
  // them again costs less than keeping that much.
  static constexpr std::size_t kCacheBudget = 1024 * 1024;
  // Whatever has not been drawn for this many frames is let go, whatever the budget.
  static constexpr std::uint64_t kKeepFrames = 256;

  // For tests and benchmarks: how many times cairo rasterized a drawing (in its colours, or
  // a shape's coverage), and how many rasters (in colour) and picture wrappers, and how
  // many bytes in all, are kept now.
  std::uint64_t rasterizations() const { return rasterizations_; }
  std::size_t rasterCount() const { return rasters_.size(); }
  std::size_t pictureCount() const { return pictures_.size(); }
  std::size_t cachedBytes() const { return cachedBytes_; }

 private:
  struct ImageUnref {
    void operator()(pixman_image_t* image) const;
  };
  using Image = std::unique_ptr<pixman_image_t, ImageUnref>;

  // What every kept thing carries for the one rule that lets it go.
  struct Kept {
    std::uint64_t lastFrame = 0;  // the frame that last drew it
    std::size_t bytes = 0;        // counted against kCacheBudget
  };
  // One rasterized drawing: pixel (0, 0) lies its key's `fracX`, `fracY` pixels left of
  // and above the drawing's bounds origin as it is placed.
  struct Raster : Kept {
    cairo_surface_t* surface = nullptr;  // cairo's, when cairo drew it
    // Premultiplied colours (or a coverage's alpha alone); null when nothing could be
    // rasterized.
    Image image;
    int width = 0, height = 0;
    Raster() = default;
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;
    ~Raster();
  };
  // What a raster is made for: the shapes, the scale and the sub-pixel place on the grid;
  // for a coverage, the shapes' colours and alphas are no part of it. Looked up through a
  // RasterPlace, which refers to a drawing's shapes rather than copying them; a RasterKey
  // holds its own copy.
  struct RasterPlace {
    const std::vector<fw::FillShape>& shapes;
    double sx, sy, fracX, fracY;
    bool coverage;
  };
  struct RasterKey {
    std::vector<fw::FillShape> shapes;
    double sx, sy, fracX, fracY;
    bool coverage;
    RasterPlace place() const { return {shapes, sx, sy, fracX, fracY, coverage}; }
  };
  struct RasterKeyHash {
    using is_transparent = void;
    std::size_t operator()(const RasterPlace& p) const;
    std::size_t operator()(const RasterKey& k) const { return (*this)(k.place()); }
  };
  struct RasterKeyEqual {
    using is_transparent = void;
    bool operator()(const RasterPlace& a, const RasterPlace& b) const;
    bool operator()(const RasterKey& a, const RasterKey& b) const { return (*this)(a.place(), b.place()); }
    bool operator()(const RasterPlace& a, const RasterKey& b) const { return (*this)(a, b.place()); }
    bool operator()(const RasterKey& a, const RasterPlace& b) const { return (*this)(a.place(), b); }
  };
  // A picture's own pixels as pixman images: as they are, and, for an opaque picture,
  // read without alpha (pixman's faster path for it under an opacity).
  struct Picture : Kept {
    Image argb;
    Image xrgb;
    bool opaque = false;
  };
  struct Solid : Kept {
    Image image;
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

  // The raster (in colour, or the coverage) for this place, made if there is none, marked
  // as used in this frame.
  Raster& raster(const RasterPlace& place, const fw::Graphics& graphics, const fw::Rect& device);
  // Has cairo draw the shapes (or their coverage) into a new raster; the bytes of its pixels.
  std::size_t rasterize(Raster& raster, const RasterPlace& place, const fw::Graphics& graphics,
                        const fw::Rect& device);
  // Lays a shape's colour through a coverage into a new raster; the bytes of its pixels.
  std::size_t colour(Raster& raster, const Raster& coverage, const fw::FillShape& shape);
  // The picture's wrappers, made when it is first drawn and marked as used in this frame;
  // null when pixman cannot take it.
  Picture* picture(const fw::BitmapData& data);
  // A solid fill of a premultiplied colour; an opacity is the solid of its alpha alone.
  pixman_image_t* solid(std::uint32_t premultiplied);
  pixman_image_t* opacity(std::uint8_t alpha) { return solid(std::uint32_t{alpha} << 24); }
  void keep(Kept& kept, std::size_t bytes);
  // Queues a composite of `source` with its pixel (0, 0) at target pixel (x, y).
  void place(pixman_op_t op, pixman_image_t* source, pixman_image_t* mask, long x, long y,
             long width, long height);
  bool clip(long x0, long y0, long x1, long y1, pixman_box32_t& box) const;
  bool coversTarget(const Draw& d) const;
  void evict();
  // Lets go of whatever was last drawn `age` or more frames ago (0: everything).
  void dropUnusedFor(std::uint64_t age);

  FrameTarget current_;
  Image target_;
  int targetWidth_ = 0, targetHeight_ = 0;
  std::uint32_t clearColor_ = 0;
  std::vector<Draw> draws_;  // this frame's, in order
  bool inFrame_ = false;
  bool clearAtEnd_ = false;  // clearCache() was called within the frame
  std::unordered_map<RasterKey, Raster, RasterKeyHash, RasterKeyEqual> rasters_;    // in colour
  std::unordered_map<RasterKey, Raster, RasterKeyHash, RasterKeyEqual> coverages_;
  std::unordered_map<std::uint64_t, Picture> pictures_;  // by BitmapData::id()
  std::unordered_map<std::uint32_t, Solid> solids_;      // by premultiplied colour
  std::size_t cachedBytes_ = 0;
  std::uint64_t frame_ = 0;
  std::uint64_t rasterizations_ = 0;
};

}  // namespace platform
