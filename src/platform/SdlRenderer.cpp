#include "SdlRenderer.h"

#include <cairo.h>

#include <algorithm>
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

Uint8 alphaByte(double alpha) {
  return static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
}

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

}  // namespace

SdlRenderer::Raster::~Raster() {
  if (texture) SDL_DestroyTexture(texture);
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
  for (auto& [id, texture] : bitmaps_)
    if (texture) SDL_DestroyTexture(texture);
  bitmaps_.clear();
}

void SdlRenderer::beginFrame(std::uint32_t backgroundColor) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, (backgroundColor >> 16) & 0xFF, (backgroundColor >> 8) & 0xFF,
                         backgroundColor & 0xFF, 0xFF);
  SDL_RenderClear(renderer_);
}

void SdlRenderer::endFrame() {
  ++frame_;
  if (frame_ % kStaleFrames == 0) evictStale();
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
  const Raster& r = *entry.raster;
  if (!r.texture) return;

  // Whole-pixel placement: the sub-pixel part is already in the raster.
  SDL_FRect dst{static_cast<float>(std::round(device.x - r.fracX)),
                static_cast<float>(std::round(device.y - r.fracY)), static_cast<float>(r.width),
                static_cast<float>(r.height)};
  SDL_SetTextureAlphaMod(r.texture, alphaByte(alpha));
  SDL_RenderCopyF(renderer_, r.texture, nullptr, &dst);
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
      raster->texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, raster->width, raster->height);
      if (raster->texture) {
        SDL_UpdateTexture(raster->texture, nullptr, data, stride);
        SDL_SetTextureBlendMode(raster->texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(raster->texture, SDL_ScaleModeNearest);
      }
    }
    cairo_surface_destroy(surface);
  }
  ++rasterizations_;
  shared_.emplace(std::move(key), raster);
  return raster;
}

SDL_Texture* SdlRenderer::bitmapTexture(const fw::BitmapData& data) {
  auto it = bitmaps_.find(data.id());
  if (it != bitmaps_.end()) return it->second;
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, data.width(), data.height());
  if (texture) {
    SDL_UpdateTexture(texture, nullptr, data.pixels().data(),
                      data.width() * static_cast<int>(sizeof(std::uint32_t)));
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  // A picture the renderer cannot take is remembered as such and not retried every frame.
  bitmaps_.emplace(data.id(), texture);
  return texture;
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
  SDL_Texture* texture = bitmapTexture(data);
  if (!texture) return;
  SDL_SetTextureScaleMode(texture, smoothing ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_SetTextureAlphaMod(texture, alphaByte(alpha));
  SDL_FRect dst{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.width),
                static_cast<float>(d.height)};
  int flip = (t.sx < 0 ? SDL_FLIP_HORIZONTAL : 0) | (t.sy < 0 ? SDL_FLIP_VERTICAL : 0);
  if (flip)
    SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, 0, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
  else
    SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
}

}  // namespace platform
