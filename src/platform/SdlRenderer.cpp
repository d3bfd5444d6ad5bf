#include "SdlRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "framework/BitmapData.h"
#include "framework/DisplayObject.h"

namespace platform {

namespace {

// Sub-pixel placements are rasterized on a 1/64-pixel grid, so that drawings which sit at
// nearly the same fraction share a raster; the position error stays below 1/128 pixel.
constexpr double kSubpixelSteps = 64;
// Larger textures than this are not made (SDL renderers refuse them anyway).
constexpr int kMaxTextureSide = 8192;
// Drawings not drawn for this many frames lose their texture (they are rasterized again
// if they come back); pictures keep theirs.
constexpr std::uint64_t kStaleFrames = 256;
// A rectangle of one alpha smaller than this is not split off: each piece is one more blit,
// and below about 16 x 16 pixels the blit's fixed cost outweighs the cheaper blend.
constexpr long kMinCoreArea = 256;
// The pieces around a rectangle of one alpha are split again this many times.
constexpr int kSplitDepth = 2;
// Whole-pixel places this far out are off any target (and would not fit an int).
constexpr double kMaxPlace = 1 << 28;
// Opaque copies smaller than this are not looked for over earlier blits, and a blit is not
// cut into more pieces than this around them: past that, cutting costs more than it saves.
constexpr long kMinOccluderArea = 64 * 64;
constexpr std::size_t kMaxFragments = 16;

Uint8 alphaByte(double alpha) {
  return static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
}

// The alpha SDL blends with: the texel's alpha times the texture's alpha modulation over
// 255, rounded down as its software renderer does. 0 leaves the target as it was.
Uint8 modulated(Uint8 texel, Uint8 mod) { return static_cast<Uint8>(texel * mod / 255); }

// Cairo keeps premultiplied alpha; SDL's BLEND mode on ARGB8888 expects straight alpha
// (the software renderer has no premultiplied blend mode), so divide the colour back out.
void unpremultiply(unsigned char* data, int width, int height, int stride) {
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = row[x];
      std::uint32_t a = p >> 24;
      if (a == 0 || a == 255) continue;
      auto un = [a](std::uint32_t c) {
        return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
      };
      row[x] = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) |
               un(p & 0xFF);
    }
  }
}

fw::Rect shapeRect(const fw::FillShape& s) {
  return fw::Rect::of(std::min(s.x, s.x + s.width), std::min(s.y, s.y + s.height),
                      std::abs(s.width), std::abs(s.height));
}

void shapePath(cairo_t* cr, const fw::FillShape& s) {
  fw::Rect r = shapeRect(s);
  double rx = 0, ry = 0;
  if (s.kind == fw::FillShape::Kind::RoundRect) {
    // The corner ellipse is given by its full size; it cannot exceed the rectangle.
    rx = std::min(std::abs(s.ellipseWidth) / 2, r.width / 2);
    ry = std::min(std::abs(s.ellipseHeight) / 2, r.height / 2);
  }
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    return;
  }
  auto corner = [&](double cx, double cy, double from, double to) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
  };
  const double quarter = M_PI / 2;
  cairo_new_sub_path(cr);
  corner(r.right() - rx, r.y + ry, -quarter, 0);
  corner(r.right() - rx, r.bottom() - ry, 0, quarter);
  corner(r.x + rx, r.bottom() - ry, quarter, 2 * quarter);
  corner(r.x + rx, r.y + ry, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

void hashMix(std::size_t& h, double v) {
  h ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

const std::uint32_t* rowOf(const std::uint32_t* pixels, int stride, int y) {
  return pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
}

// The smallest rectangle inside `r` that holds every pixel of alpha above 0 (w == 0 when
// there is none), and the highest alpha there.
SDL_Rect visibleBounds(const std::uint32_t* pixels, int stride, const SDL_Rect& r,
                       Uint8& maxAlpha) {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  std::uint32_t top = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::uint32_t* row = rowOf(pixels, stride, y);
    for (int x = r.x; x < r.x + r.w; ++x) {
      std::uint32_t a = row[x] >> 24;
      if (a == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = y;
      top = std::max(top, a);
    }
  }
  maxAlpha = static_cast<Uint8>(top);
  if (x1 < 0) return SDL_Rect{0, 0, 0, 0};
  return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The largest rectangle inside `r` whose pixels all have alpha `alpha`: row by row, the
// run of such pixels above each column is a histogram, and its largest rectangle is found
// with a stack of rising bars.
SDL_Rect largestRectOfAlpha(const std::uint32_t* pixels, int stride, const SDL_Rect& r,
                            std::uint32_t alpha) {
  std::vector<int> heights(static_cast<std::size_t>(r.w) + 1, 0);  // the last bar stays 0
  std::vector<int> rising;
  rising.reserve(heights.size());
  long best = 0;
  SDL_Rect found{0, 0, 0, 0};
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::uint32_t* row = rowOf(pixels, stride, y) + r.x;
    for (int i = 0; i < r.w; ++i) heights[i] = (row[i] >> 24) == alpha ? heights[i] + 1 : 0;
    rising.clear();
    for (int i = 0; i <= r.w; ++i) {
      while (!rising.empty() && heights[rising.back()] >= heights[i]) {
        const int h = heights[rising.back()];
        rising.pop_back();
        const int left = rising.empty() ? 0 : rising.back() + 1;
        const long area = static_cast<long>(h) * (i - left);
        if (area > best) {
          best = area;
          found = SDL_Rect{r.x + left, y - h + 1, i - left, h};
        }
      }
      rising.push_back(i);
    }
  }
  return found;
}

// The alpha that most pixels inside `r` have.
std::uint32_t commonAlpha(const std::uint32_t* pixels, int stride, const SDL_Rect& r) {
  std::uint32_t count[256] = {};
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::uint32_t* row = rowOf(pixels, stride, y);
    for (int x = r.x; x < r.x + r.w; ++x) ++count[row[x] >> 24];
  }
  return static_cast<std::uint32_t>(std::max_element(count, count + 256) - count);
}

long area(const SDL_Rect& r) { return static_cast<long>(r.w) * r.h; }

// Splits the visible pixels inside `r` into `s`: the largest rectangle of the commonest
// alpha (left out when that alpha is 0), then the full-width bands above and below it and
// the two sides beside it, each split again while `depth` lasts. Every part is cut to its
// visible pixels, and none overlaps another.
void splitInto(const std::uint32_t* pixels, int stride, const SDL_Rect& r, int depth,
               SdlRenderer::Split& s) {
  Uint8 maxAlpha = 0;
  const SDL_Rect bounds = visibleBounds(pixels, stride, r, maxAlpha);
  if (bounds.w == 0) return;
  SDL_Rect core{0, 0, 0, 0};
  std::uint32_t alpha = 0;
  if (depth > 0 && area(bounds) >= 2 * kMinCoreArea) {
    alpha = commonAlpha(pixels, stride, bounds);
    core = largestRectOfAlpha(pixels, stride, bounds, alpha);
  }
  if (area(core) < kMinCoreArea) {
    s.blended.push_back({bounds, maxAlpha});
    return;
  }
  if (alpha > 0) s.flat.push_back({core, static_cast<Uint8>(alpha)});
  const int coreRight = core.x + core.w, coreBottom = core.y + core.h;
  const SDL_Rect bands[4] = {
      {bounds.x, bounds.y, bounds.w, core.y - bounds.y},
      {bounds.x, coreBottom, bounds.w, bounds.y + bounds.h - coreBottom},
      {bounds.x, core.y, core.x - bounds.x, core.h},
      {coreRight, core.y, bounds.x + bounds.w - coreRight, core.h},
  };
  for (const SDL_Rect& band : bands)
    if (band.w > 0 && band.h > 0) splitInto(pixels, stride, band, depth - 1, s);
}

void destroy(SDL_Texture*& texture) {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
}

}  // namespace

SdlRenderer::Split SdlRenderer::split(const std::uint32_t* pixels, int width, int height,
                                      int stride) {
  Split s;
  if (width > 0 && height > 0)
    splitInto(pixels, stride, SDL_Rect{0, 0, width, height}, kSplitDepth, s);
  return s;
}

SdlRenderer::Layout::~Layout() {
  destroy(whole);
  for (auto* list : {&copies, &flats, &blended})
    for (SDL_Texture*& t : *list) destroy(t);
}

SdlRenderer::Picture::~Picture() {
  if (!wholeIsPiece) destroy(whole);
}

bool SdlRenderer::RasterKey::operator==(const RasterKey& o) const {
  if (sx != o.sx || sy != o.sy || fracX != o.fracX || fracY != o.fracY ||
      shapes.size() != o.shapes.size())
    return false;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const fw::FillShape &a = shapes[i], &b = o.shapes[i];
    if (a.kind != b.kind || a.x != b.x || a.y != b.y || a.width != b.width ||
        a.height != b.height || a.ellipseWidth != b.ellipseWidth ||
        a.ellipseHeight != b.ellipseHeight || a.color != b.color || a.alpha != b.alpha)
      return false;
  }
  return true;
}

std::size_t SdlRenderer::RasterKeyHash::operator()(const RasterKey& k) const {
  std::size_t h = k.shapes.size();
  for (double v : {k.sx, k.sy, k.fracX, k.fracY}) hashMix(h, v);
  for (const fw::FillShape& s : k.shapes) {
    hashMix(h, static_cast<double>(s.kind == fw::FillShape::Kind::RoundRect));
    for (double v : {s.x, s.y, s.width, s.height, s.ellipseWidth, s.ellipseHeight,
                     static_cast<double>(s.color), s.alpha})
      hashMix(h, v);
  }
  return h;
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

SdlRenderer::~SdlRenderer() { clearCache(); }

void SdlRenderer::clearCache() {
  graphics_.clear();
  shared_.clear();
  bitmaps_.clear();
}

void SdlRenderer::beginFrame(std::uint32_t backgroundColor) {
  clearColor_ = backgroundColor;
  blits_.clear();
  occluders_.clear();
  // A clear fills the whole target whatever the viewport, scale or clip; blits are cut
  // against one another only when they land 1:1 on the whole target.
  int w = 0, h = 0;
  float sx = 0, sy = 0;
  SDL_Rect viewport{0, 0, 0, 0};
  SDL_RenderGetScale(renderer_, &sx, &sy);
  SDL_RenderGetViewport(renderer_, &viewport);
  plainTarget_ = SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && sx == 1 && sy == 1 &&
                 viewport.x == 0 && viewport.y == 0 && viewport.w == w && viewport.h == h &&
                 !SDL_RenderIsClipEnabled(renderer_);
  target_ = SDL_Rect{0, 0, w, h};
}

void SdlRenderer::endFrame() {
  replay();
  blits_.clear();
  occluders_.clear();
  ++frame_;
  if (frame_ % kStaleFrames == 0) evictStale();
}

void SdlRenderer::blit(SDL_Texture* texture, const SDL_Rect& dst, Uint8 alpha,
                       SDL_BlendMode blend) {
  if (plainTarget_ && blend == SDL_BLENDMODE_NONE && area(dst) >= kMinOccluderArea)
    occluders_.push_back(blits_.size());
  blits_.push_back(Blit{texture, dst, SDL_FRect{}, alpha, blend, SDL_ScaleModeNearest, 0, true});
}

void SdlRenderer::blitPlaced(SDL_Texture* texture, const SDL_FRect& dst, Uint8 alpha,
                             SDL_BlendMode blend, SDL_ScaleMode scale, int flip) {
  blits_.push_back(Blit{texture, SDL_Rect{}, dst, alpha, blend, scale, flip, false});
}

namespace {

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// Puts the parts of `r` outside `hole` into `out`: up to four rectangles.
void cutOut(const SDL_Rect& r, const SDL_Rect& hole, std::vector<SDL_Rect>& out) {
  SDL_Rect common;
  if (!SDL_IntersectRect(&r, &hole, &common)) {
    out.push_back(r);
    return;
  }
  const int rBottom = r.y + r.h, cBottom = common.y + common.h;
  if (common.y > r.y) out.push_back({r.x, r.y, r.w, common.y - r.y});
  if (rBottom > cBottom) out.push_back({r.x, cBottom, r.w, rBottom - cBottom});
  if (common.x > r.x) out.push_back({r.x, common.y, common.x - r.x, common.h});
  const int rRight = r.x + r.w, cRight = common.x + common.w;
  if (rRight > cRight) out.push_back({cRight, common.y, rRight - cRight, common.h});
}

}  // namespace

void SdlRenderer::replay() {
  bool cleared = false;
  for (std::size_t j : occluders_) cleared |= contains(blits_[j].dst, target_);
  if (!cleared) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, (clearColor_ >> 16) & 0xFF, (clearColor_ >> 8) & 0xFF,
                           clearColor_ & 0xFF, 0xFF);
    SDL_RenderClear(renderer_);
  }
  auto later = occluders_.begin();
  for (std::size_t i = 0; i < blits_.size(); ++i) {
    const Blit& b = blits_[i];
    while (later != occluders_.end() && *later <= i) ++later;
    SDL_SetTextureBlendMode(b.texture, b.blend);
    SDL_SetTextureAlphaMod(b.texture, b.alpha);
    if (!b.texelForTexel) {
      SDL_SetTextureScaleMode(b.texture, b.scale);
      // Left out only when wholly covered: it cannot be cut texel for texel.
      const SDL_Rect reach{static_cast<int>(std::floor(b.placed.x)),
                           static_cast<int>(std::floor(b.placed.y)),
                           static_cast<int>(std::ceil(b.placed.w)) + 1,
                           static_cast<int>(std::ceil(b.placed.h)) + 1};
      bool hidden = false;
      for (auto j = later; j != occluders_.end() && !hidden; ++j)
        hidden = contains(blits_[*j].dst, reach);
      if (hidden) continue;
      if (b.flip)
        SDL_RenderCopyExF(renderer_, b.texture, nullptr, &b.placed, 0, nullptr,
                          static_cast<SDL_RendererFlip>(b.flip));
      else
        SDL_RenderCopyF(renderer_, b.texture, nullptr, &b.placed);
      continue;
    }
    if (later == occluders_.end()) {
      SDL_RenderCopy(renderer_, b.texture, nullptr, &b.dst);
      continue;
    }
    fragments_.clear();
    SDL_Rect visible;
    if (!SDL_IntersectRect(&b.dst, &target_, &visible)) continue;
    fragments_.push_back(visible);
    for (auto j = later; j != occluders_.end() && !fragments_.empty(); ++j) {
      cut_.clear();
      for (const SDL_Rect& f : fragments_) cutOut(f, blits_[*j].dst, cut_);
      if (cut_.size() > kMaxFragments) break;
      fragments_.swap(cut_);
    }
    for (const SDL_Rect& f : fragments_) {
      const SDL_Rect src{f.x - b.dst.x, f.y - b.dst.y, f.w, f.h};
      SDL_RenderCopy(renderer_, b.texture, &src, &f);
    }
  }
}

void SdlRenderer::evictStale() {
  for (auto it = graphics_.begin(); it != graphics_.end();) {
    if (it->second.lastFrame + kStaleFrames < frame_)
      it = graphics_.erase(it);
    else
      ++it;
  }
  // A raster that only the shared table still holds belongs to no live drawing.
  for (auto it = shared_.begin(); it != shared_.end();) {
    if (it->second.use_count() == 1)
      it = shared_.erase(it);
    else
      ++it;
  }
}

SDL_Texture* SdlRenderer::makeTexture(Uint32 format, const std::uint32_t* pixels, int stride,
                                      const SDL_Rect& r, bool forceOpaque) {
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, r.w, r.h);
  if (!texture) return nullptr;
  const std::uint32_t* first = rowOf(pixels, stride, r.y) + r.x;
  if (forceOpaque) {
    // An alpha-less format ignores the fourth byte on most renderers; an opaque one keeps
    // the rest from reading it as alpha.
    std::vector<std::uint32_t> opaque(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
    for (int y = 0; y < r.h; ++y) {
      const std::uint32_t* row = rowOf(first, stride, y);
      std::uint32_t* out = opaque.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.w);
      for (int x = 0; x < r.w; ++x) out[x] = row[x] | 0xFF000000u;
    }
    SDL_UpdateTexture(texture, nullptr, opaque.data(), r.w * static_cast<int>(sizeof(std::uint32_t)));
  } else {
    SDL_UpdateTexture(texture, nullptr, first, stride * static_cast<int>(sizeof(std::uint32_t)));
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return texture;
}

bool SdlRenderer::makeTextures(Layout& layout, const std::uint32_t* pixels, int stride,
                               bool picture) {
  for (const Part& part : layout.split.blended) {
    SDL_Texture* t = makeTexture(SDL_PIXELFORMAT_ARGB8888, pixels, stride, part.rect, false);
    if (!t) return false;
    layout.blended.push_back(t);
  }
  const std::vector<Part>& flat = layout.split.flat;
  if (!picture && !flat.empty() &&
      std::none_of(flat.begin(), flat.end(), [](const Part& p) { return p.alpha == 255; })) {
    SDL_Rect bounds = flat.front().rect;
    for (const Part& part : flat) SDL_UnionRect(&bounds, &part.rect, &bounds);
    for (const Part& part : layout.split.blended) SDL_UnionRect(&bounds, &part.rect, &bounds);
    layout.wholeRect = bounds;
    layout.whole = makeTexture(SDL_PIXELFORMAT_ARGB8888, pixels, stride, bounds, false);
    if (!layout.whole) return false;
  }
  for (const Part& part : flat) {
    SDL_Texture* copy = nullptr;
    if (!layout.whole) {
      copy = makeTexture(SDL_PIXELFORMAT_ARGB8888, pixels, stride, part.rect, false);
      if (!copy) return false;
    }
    layout.copies.push_back(copy);
    layout.flats.push_back(
        picture ? nullptr : makeTexture(SDL_PIXELFORMAT_RGB888, pixels, stride, part.rect, true));
    if (!picture && !layout.flats.back()) return false;
  }
  return true;
}

// At full opacity every part is drawn as the whole texture was, pixel for pixel the same
// blend: opaque parts as plain copies (a blend of opaque texels is a copy), the rest with
// their per-pixel alpha. Under an opacity, a flat part is drawn alpha-less under its one
// alpha times that opacity: several times faster than per-pixel alpha under an opacity,
// and within 1 per channel of it where the colour is white, within 2 elsewhere.
void SdlRenderer::drawLayout(Layout& layout, int x, int y, Uint8 alpha,
                             const fw::BitmapData* source) {
  const Split& s = layout.split;
  if (alpha == 255 && layout.whole) {
    const SDL_Rect& r = layout.wholeRect;
    blit(layout.whole, SDL_Rect{x + r.x, y + r.y, r.w, r.h}, 255, SDL_BLENDMODE_BLEND);
    return;
  }
  for (std::size_t i = 0; i < s.flat.size(); ++i) {
    const Part& part = s.flat[i];
    const SDL_Rect dst{x + part.rect.x, y + part.rect.y, part.rect.w, part.rect.h};
    if (alpha == 255) {
      blit(layout.copies[i], dst, 255,
           part.alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      continue;
    }
    const Uint8 a = modulated(part.alpha, alpha);
    if (a == 0) continue;  // would leave every pixel as it is
    SDL_Texture*& flat = layout.flats[i];
    if (!flat && source)
      flat = makeTexture(SDL_PIXELFORMAT_RGB888, source->pixels().data(), source->width(),
                         part.rect, true);
    if (flat) blit(flat, dst, a, SDL_BLENDMODE_BLEND);
  }
  for (std::size_t i = 0; i < s.blended.size(); ++i) {
    const Part& part = s.blended[i];
    if (modulated(part.alpha, alpha) == 0) continue;  // would leave every pixel as it is
    blit(layout.blended[i], SDL_Rect{x + part.rect.x, y + part.rect.y, part.rect.w, part.rect.h},
         alpha, SDL_BLENDMODE_BLEND);
  }
}

void SdlRenderer::drawGraphics(const fw::Graphics& graphics, const fw::Transform& transform,
                               double alpha) {
  if (alpha <= 0 || graphics.shapes().empty()) return;
  if (transform.sx == 0 || transform.sy == 0) return;
  fw::Rect device = transform.apply(graphics.bounds());
  if (device.empty || !(device.width > 0 && device.height > 0)) return;
  if (!std::isfinite(device.x) || !std::isfinite(device.y)) return;

  GraphicsEntry& entry = graphics_[graphics.id()];
  if (!entry.raster || entry.version != graphics.version() || entry.sx != transform.sx ||
      entry.sy != transform.sy) {
    entry.raster = rasterize(graphics, transform, device);
    entry.version = graphics.version();
    entry.sx = transform.sx;
    entry.sy = transform.sy;
  }
  entry.lastFrame = frame_;
  Raster& r = *entry.raster;

  // Whole-pixel placement: the sub-pixel part is already in the raster.
  const double x = std::round(device.x - r.fracX), y = std::round(device.y - r.fracY);
  if (!(std::abs(x) < kMaxPlace && std::abs(y) < kMaxPlace)) return;
  drawLayout(r.layout, static_cast<int>(x), static_cast<int>(y), alphaByte(alpha), nullptr);
}

std::shared_ptr<SdlRenderer::Raster> SdlRenderer::rasterize(const fw::Graphics& graphics,
                                                            const fw::Transform& t,
                                                            const fw::Rect& device) {
  auto fraction = [](double v) {
    double q = std::round((v - std::floor(v)) * kSubpixelSteps) / kSubpixelSteps;
    return q >= 1 ? 0.0 : q;
  };
  double fx = fraction(device.x), fy = fraction(device.y);
  RasterKey key{graphics.shapes(), t.sx, t.sy, fx, fy};
  if (auto it = shared_.find(key); it != shared_.end()) return it->second;

  auto raster = std::make_shared<Raster>();
  raster->fracX = fx;
  raster->fracY = fy;
  double w = std::ceil(fx + device.width - 1e-6), h = std::ceil(fy + device.height - 1e-6);
  if (w >= 1 && h >= 1 && w <= kMaxTextureSide && h <= kMaxTextureSide) {
    raster->width = static_cast<int>(w);
    raster->height = static_cast<int>(h);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, raster->width, raster->height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = cairo_create(surface);
      // Local point u lands at tx + sx * u on the stage; the texture starts `fx` left of the
      // bounds' left edge, whichever local side that edge comes from.
      fw::Rect local = graphics.bounds();
      double left = t.sx > 0 ? local.x : local.right();
      double top = t.sy > 0 ? local.y : local.bottom();
      cairo_translate(cr, fx - t.sx * left, fy - t.sy * top);
      cairo_scale(cr, t.sx, t.sy);
      for (const fw::FillShape& s : graphics.shapes()) {
        cairo_set_source_rgba(cr, ((s.color >> 16) & 0xFF) / 255.0, ((s.color >> 8) & 0xFF) / 255.0,
                              (s.color & 0xFF) / 255.0, s.alpha);
        shapePath(cr, s);
        cairo_fill(cr);
      }
      cairo_destroy(cr);
      cairo_surface_flush(surface);

      unsigned char* data = cairo_image_surface_get_data(surface);
      int stride = cairo_image_surface_get_stride(surface);
      unpremultiply(data, raster->width, raster->height, stride);
      // Cairo's ARGB32 is a native-endian 0xAARRGGBB word, as is SDL's ARGB8888.
      const auto* pixels = reinterpret_cast<const std::uint32_t*>(data);
      const int words = stride / static_cast<int>(sizeof(std::uint32_t));
      raster->layout.split = split(pixels, raster->width, raster->height, words);
      if (!makeTextures(raster->layout, pixels, words, false)) {
        // The renderer refused a texture: the drawing is not shown rather than shown in part.
        raster = std::make_shared<Raster>();
        raster->fracX = fx;
        raster->fracY = fy;
      }
    }
    cairo_surface_destroy(surface);
  }
  ++rasterizations_;
  shared_.emplace(std::move(key), raster);
  return raster;
}

SdlRenderer::Picture& SdlRenderer::picture(const fw::BitmapData& data) {
  auto it = bitmaps_.find(data.id());
  if (it != bitmaps_.end()) return *it->second;
  auto p = std::make_unique<Picture>();
  const std::uint32_t* pixels = data.pixels().data();
  const SDL_Rect all{0, 0, data.width(), data.height()};
  p->layout.split = split(pixels, data.width(), data.height(), data.width());
  const Split& s = p->layout.split;
  auto isAll = [&all](const SDL_Rect& r) {
    return r.x == all.x && r.y == all.y && r.w == all.w && r.h == all.h;
  };
  p->opaque = s.flat.size() == 1 && s.blended.empty() && s.flat[0].alpha == 255 &&
              isAll(s.flat[0].rect);
  // A picture the renderer cannot take is remembered as such and not retried every frame.
  p->failed = !makeTextures(p->layout, pixels, data.width(), true);
  if (!p->failed && s.flat.empty() && s.blended.size() == 1 && isAll(s.blended[0].rect)) {
    p->whole = p->layout.blended[0];
    p->wholeIsPiece = true;
  }
  return *bitmaps_.emplace(data.id(), std::move(p)).first->second;
}

SDL_Texture* SdlRenderer::wholeTexture(Picture& p, const fw::BitmapData& data) {
  if (p.whole || p.wholeRefused) return p.whole;
  p.whole = makeTexture(SDL_PIXELFORMAT_ARGB8888, data.pixels().data(), data.width(),
                        SDL_Rect{0, 0, data.width(), data.height()}, false);
  p.wholeRefused = p.whole == nullptr;
  return p.whole;
}

void SdlRenderer::drawBitmap(const fw::BitmapData& data, const fw::Transform& transform,
                             double alpha, bool smoothing, fw::PixelSnapping snapping) {
  if (alpha <= 0 || data.empty()) return;
  fw::Transform t = transform;
  if (snapping == fw::PixelSnapping::ALWAYS) {
    t.tx = std::round(t.tx);
    t.ty = std::round(t.ty);
  }
  fw::Rect d = t.apply(fw::Rect::of(0, 0, data.width(), data.height()));
  if (!(d.width > 0 && d.height > 0)) return;
  Picture& p = picture(data);
  if (p.failed) return;
  const Uint8 a = alphaByte(alpha);
  if (a == 0) return;

  // Unscaled at a whole pixel: texel for texel, in the split layout.
  if (t.sx == 1 && t.sy == 1 && t.tx == std::floor(t.tx) && t.ty == std::floor(t.ty) &&
      std::abs(t.tx) < kMaxPlace && std::abs(t.ty) < kMaxPlace) {
    drawLayout(p.layout, static_cast<int>(t.tx), static_cast<int>(t.ty), a, &data);
    return;
  }

  SDL_Texture* texture = wholeTexture(p, data);
  if (!texture) return;
  SDL_FRect dst{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.width),
                static_cast<float>(d.height)};
  // An opaque picture at full opacity covers what it is drawn on: nothing to blend.
  blitPlaced(texture, dst, a, p.opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND,
             smoothing ? SDL_ScaleModeLinear : SDL_ScaleModeNearest,
             (t.sx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (t.sy < 0 ? SDL_FLIP_VERTICAL : 0));
}

}  // namespace platform
