#include "Compositor.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "framework/BitmapData.h"
#include "framework/DisplayObject.h"

namespace platform {

namespace {

// Sub-pixel placements are rasterized on a 1/64-pixel grid, so that drawings which sit at
// nearly the same fraction share a raster; the position error stays below 1/128 pixel.
constexpr double kSubpixelSteps = 64;
// Rasters larger than this on a side are not made.
constexpr int kMaxRasterSide = 8192;
// What a pixman image and its table entry take, roughly: what a wrapper or a solid fill
// counts against the budget (a raster counts its pixels besides).
constexpr std::size_t kWrapperBytes = 512;
// Whole-pixel places this far out are off any target (and would not fit an int).
constexpr double kMaxPlace = 1 << 28;

std::uint8_t alphaByte(double alpha) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
}

bool whole(double v) { return v == std::floor(v) && std::abs(v) < kMaxPlace; }

// The fraction of a pixel past v's whole pixel, on the sub-pixel grid: 0 to 63/64.
double subpixel(double v) {
  const double q = std::round((v - std::floor(v)) * kSubpixelSteps) / kSubpixelSteps;
  return q >= 1 ? 0.0 : q;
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

// Keys compare their numbers bit for bit: a NaN finds itself, as it must for its raster
// to be found again.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

void hashMix(std::size_t& h, double v) {
  h ^= std::hash<std::uint64_t>{}(bits(v)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

// A colour at `alpha`, premultiplied as cairo premultiplies the colour it fills with (to 16
// bits, rounded, then to the 8 that pixman composes with): laid through a shape's coverage
// it gives the pixels of cairo's own raster of the shape in that colour.
std::uint32_t premultipliedAsCairo(std::uint32_t rgb, double alpha) {
  auto to8 = [](double v) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(v * 65535.0 + 0.5)) >> 8;
  };
  auto channel = [&](int shift) { return to8(((rgb >> shift) & 0xFF) / 255.0 * alpha) << shift; };
  return to8(alpha) << 24 | channel(16) | channel(8) | channel(0);
}

pixman_image_t* solidImage(std::uint32_t premultiplied) {
  auto wide = [premultiplied](int shift) {
    return static_cast<std::uint16_t>(((premultiplied >> shift) & 0xFF) * 257);
  };
  const pixman_color_t colour{wide(16), wide(8), wide(0), wide(24)};
  return pixman_image_create_solid_fill(&colour);
}

// A picture's or raster's pixels (premultiplied 0xAARRGGBB words, or a coverage's alpha
// bytes) as a pixman image; an opaque picture's may be read with the alpha byte left
// unread. Pixman only reads them. The
// edges repeat outward, so that a smoothed scaled picture keeps a hard edge where it
// ends, as a texture clamped to its edge does.
pixman_image_t* wrap(pixman_format_code_t format, const std::uint32_t* pixels, int width,
                     int height, int stride) {
  pixman_image_t* image =
      pixman_image_create_bits(format, width, height, const_cast<std::uint32_t*>(pixels), stride);
  if (image) pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
  return image;
}

}  // namespace

void Compositor::ImageUnref::operator()(pixman_image_t* image) const { pixman_image_unref(image); }

Compositor::Raster::~Raster() {
  image.reset();
  if (surface) cairo_surface_destroy(surface);
}

bool Compositor::RasterKeyEqual::operator()(const RasterPlace& a, const RasterPlace& b) const {
  auto same = [](double x, double y) { return bits(x) == bits(y); };
  if (!same(a.sx, b.sx) || !same(a.sy, b.sy) || !same(a.fracX, b.fracX) ||
      !same(a.fracY, b.fracY) || a.coverage != b.coverage || a.shapes.size() != b.shapes.size())
    return false;
  for (std::size_t i = 0; i < a.shapes.size(); ++i) {
    const fw::FillShape &p = a.shapes[i], &q = b.shapes[i];
    if (p.kind != q.kind || !same(p.x, q.x) || !same(p.y, q.y) || !same(p.width, q.width) ||
        !same(p.height, q.height) || !same(p.ellipseWidth, q.ellipseWidth) ||
        !same(p.ellipseHeight, q.ellipseHeight))
      return false;
    if (!a.coverage && (p.color != q.color || !same(p.alpha, q.alpha))) return false;
  }
  return true;
}

std::size_t Compositor::RasterKeyHash::operator()(const RasterPlace& k) const {
  std::size_t h = k.shapes.size();
  for (double v : {k.sx, k.sy, k.fracX, k.fracY}) hashMix(h, v);
  hashMix(h, static_cast<double>(k.coverage));
  for (const fw::FillShape& s : k.shapes) {
    hashMix(h, static_cast<double>(s.kind == fw::FillShape::Kind::RoundRect));
    for (double v : {s.x, s.y, s.width, s.height, s.ellipseWidth, s.ellipseHeight}) hashMix(h, v);
    if (!k.coverage)
      for (double v : {static_cast<double>(s.color), s.alpha}) hashMix(h, v);
  }
  return h;
}

Compositor::Compositor() = default;

Compositor::~Compositor() = default;

bool Compositor::setTarget(const FrameTarget& t) {
  if (target_ && t.pixels == current_.pixels && t.width == current_.width &&
      t.height == current_.height && t.stride == current_.stride && t.format == current_.format)
    return true;
  current_ = t;
  target_.reset();
  targetWidth_ = targetHeight_ = 0;
  if (!t.pixels || t.width <= 0 || t.height <= 0) return false;
  target_.reset(pixman_image_create_bits(t.format, t.width, t.height,
                                         static_cast<std::uint32_t*>(t.pixels), t.stride));
  if (!target_) return false;
  targetWidth_ = t.width;
  targetHeight_ = t.height;
  return true;
}

void Compositor::clearCache() {
  if (inFrame_)
    clearAtEnd_ = true;
  else
    dropUnusedFor(0);
}

void Compositor::beginFrame(std::uint32_t backgroundColor) {
  clearColor_ = backgroundColor & 0xFFFFFF;
  draws_.clear();
  inFrame_ = true;
}

bool Compositor::clip(long x0, long y0, long x1, long y1, pixman_box32_t& box) const {
  box.x1 = static_cast<std::int32_t>(std::max(x0, 0L));
  box.y1 = static_cast<std::int32_t>(std::max(y0, 0L));
  box.x2 = static_cast<std::int32_t>(std::min(x1, static_cast<long>(targetWidth_)));
  box.y2 = static_cast<std::int32_t>(std::min(y1, static_cast<long>(targetHeight_)));
  return box.x1 < box.x2 && box.y1 < box.y2;
}

void Compositor::place(pixman_op_t op, pixman_image_t* source, pixman_image_t* mask, long x,
                       long y, long width, long height) {
  Draw d{};
  if (!source || !clip(x, y, x + width, y + height, d.box)) return;
  d.op = op;
  d.source = source;
  d.mask = mask;
  d.sourceX = static_cast<int>(d.box.x1 - x);
  d.sourceY = static_cast<int>(d.box.y1 - y);
  draws_.push_back(d);
}

void Compositor::keep(Kept& kept, std::size_t bytes) {
  kept.lastFrame = frame_;
  cachedBytes_ += bytes - kept.bytes;
  kept.bytes = bytes;
}

pixman_image_t* Compositor::solid(std::uint32_t colour) {
  Solid& s = solids_[colour];
  if (s.image) {
    s.lastFrame = frame_;
  } else {
    s.image.reset(solidImage(colour));
    keep(s, kWrapperBytes);
  }
  return s.image.get();
}

void Compositor::drawGraphics(const fw::Graphics& graphics, const fw::Transform& transform,
                              double alpha) {
  const std::uint8_t a = alphaByte(alpha);
  if (a == 0 || graphics.shapes().empty() || !target_) return;
  if (transform.sx == 0 || transform.sy == 0) return;
  fw::Rect device = transform.apply(graphics.bounds());
  if (device.empty || !(device.width > 0 && device.height > 0)) return;
  if (!std::isfinite(device.x) || !std::isfinite(device.y)) return;

  // A lone rectangle with whole-pixel edges covers each pixel wholly or not at all: a
  // solid fill of its colour at its alpha times the opacity, no raster needed.
  const fw::FillShape& first = graphics.shapes().front();
  if (graphics.shapes().size() == 1 && first.kind == fw::FillShape::Kind::Rect &&
      whole(device.x) && whole(device.y) && whole(device.right()) && whole(device.bottom())) {
    const std::uint8_t fill = alphaByte(first.alpha * alpha);
    if (fill == 0) return;
    place(fill == 255 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER,
          solid(fw::BitmapData::premultiply(std::uint32_t{fill} << 24 | first.color)),
          nullptr, static_cast<long>(device.x), static_cast<long>(device.y),
          static_cast<long>(device.width), static_cast<long>(device.height));
    return;
  }

  const double fx = subpixel(device.x), fy = subpixel(device.y);
  const Raster& r =
      raster({graphics.shapes(), transform.sx, transform.sy, fx, fy, false}, graphics, device);
  if (!r.image) return;

  // Whole-pixel placement: the sub-pixel part is in the raster.
  const double x = std::round(device.x - fx), y = std::round(device.y - fy);
  if (!(std::abs(x) < kMaxPlace && std::abs(y) < kMaxPlace)) return;
  place(PIXMAN_OP_OVER, r.image.get(), a < 255 ? opacity(a) : nullptr, static_cast<long>(x),
        static_cast<long>(y), r.width, r.height);
}

// Drawings with the same shapes at the same scale and sub-pixel place share one raster,
// wherever they are and for as long as it is kept: a cube falling again through the places
// of an earlier fall, or beside cubes of its colour, rasterizes nothing. A drawing of one
// shape is its colour laid through the shape's coverage there, which drawings of that
// shape in other colours share: cubes of five colours at a new place are rasterized once.
Compositor::Raster& Compositor::raster(const RasterPlace& wanted, const fw::Graphics& graphics,
                                       const fw::Rect& device) {
  auto& table = wanted.coverage ? coverages_ : rasters_;
  if (auto it = table.find(wanted); it != table.end()) {
    it->second.lastFrame = frame_;
    return it->second;
  }
  std::size_t bytes = 0;
  Raster& r = table
                  .try_emplace(RasterKey{wanted.shapes, wanted.sx, wanted.sy, wanted.fracX,
                                         wanted.fracY, wanted.coverage})
                  .first->second;
  if (wanted.coverage || wanted.shapes.size() > 1) {
    bytes = rasterize(r, wanted, graphics, device);
  } else {
    RasterPlace shape = wanted;
    shape.coverage = true;
    bytes = colour(r, raster(shape, graphics, device), wanted.shapes.front());
  }
  keep(r, kWrapperBytes + bytes);
  return r;
}

std::size_t Compositor::colour(Raster& r, const Raster& coverage, const fw::FillShape& shape) {
  if (!coverage.image) return 0;
  r.width = coverage.width;
  r.height = coverage.height;
  r.image.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, r.width, r.height, nullptr, 0));
  if (!r.image) return 0;
  pixman_image_set_repeat(r.image.get(), PIXMAN_REPEAT_PAD);
  pixman_image_composite32(PIXMAN_OP_SRC,
                           solid(premultipliedAsCairo(shape.color, std::clamp(shape.alpha, 0.0, 1.0))),
                           coverage.image.get(), r.image.get(), 0, 0, 0, 0, 0, 0, r.width, r.height);
  return static_cast<std::size_t>(pixman_image_get_stride(r.image.get())) *
         static_cast<std::size_t>(r.height);
}

std::size_t Compositor::rasterize(Raster& raster, const RasterPlace& place,
                                  const fw::Graphics& graphics, const fw::Rect& device) {
  ++rasterizations_;
  const double fx = place.fracX, fy = place.fracY, sx = place.sx, sy = place.sy;
  double w = std::ceil(fx + device.width - 1e-6), h = std::ceil(fy + device.height - 1e-6);
  if (w >= 1 && h >= 1 && w <= kMaxRasterSide && h <= kMaxRasterSide) {
    raster.width = static_cast<int>(w);
    raster.height = static_cast<int>(h);
    raster.surface = cairo_image_surface_create(place.coverage ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32,
                                                raster.width, raster.height);
    if (cairo_surface_status(raster.surface) == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = cairo_create(raster.surface);
      // Local point u lands at tx + sx * u on the stage; the raster starts `fx` left of the
      // bounds' left edge, whichever local side that edge comes from.
      fw::Rect local = graphics.bounds();
      double left = sx > 0 ? local.x : local.right();
      double top = sy > 0 ? local.y : local.bottom();
      cairo_translate(cr, fx - sx * left, fy - sy * top);
      cairo_scale(cr, sx, sy);
      for (const fw::FillShape& s : graphics.shapes()) {
        if (place.coverage)
          cairo_set_source_rgba(cr, 0, 0, 0, 1);
        else
          cairo_set_source_rgba(cr, ((s.color >> 16) & 0xFF) / 255.0, ((s.color >> 8) & 0xFF) / 255.0,
                                (s.color & 0xFF) / 255.0, s.alpha);
        shapePath(cr, s);
        cairo_fill(cr);
      }
      cairo_destroy(cr);
      cairo_surface_flush(raster.surface);
      // Cairo's ARGB32 is pixman's a8r8g8b8: premultiplied native 0xAARRGGBB words; its A8
      // is pixman's a8.
      raster.image.reset(wrap(place.coverage ? PIXMAN_a8 : PIXMAN_a8r8g8b8,
                              reinterpret_cast<const std::uint32_t*>(
                                  cairo_image_surface_get_data(raster.surface)),
                              raster.width, raster.height,
                              cairo_image_surface_get_stride(raster.surface)));
      return static_cast<std::size_t>(cairo_image_surface_get_stride(raster.surface)) *
             static_cast<std::size_t>(raster.height);
    }
  }
  return 0;
}

Compositor::Picture* Compositor::picture(const fw::BitmapData& data) {
  auto it = pictures_.find(data.id());
  if (it != pictures_.end()) {
    if (!it->second.argb) return nullptr;
    it->second.lastFrame = frame_;
    return &it->second;
  }
  Picture& p = pictures_[data.id()];
  keep(p, kWrapperBytes * 2);
  const std::uint32_t* pixels = data.pixels().data();
  const int stride = data.width() * static_cast<int>(sizeof(std::uint32_t));
  p.argb.reset(wrap(PIXMAN_a8r8g8b8, pixels, data.width(), data.height(), stride));
  p.opaque = std::all_of(data.pixels().begin(), data.pixels().end(),
                         [](std::uint32_t px) { return px >= 0xFF000000u; });
  if (p.opaque) p.xrgb.reset(wrap(PIXMAN_x8r8g8b8, pixels, data.width(), data.height(), stride));
  // A picture pixman cannot take is remembered as such and not retried every frame.
  if (!p.argb || (p.opaque && !p.xrgb)) {
    p.argb.reset();
    return nullptr;
  }
  return &p;
}

void Compositor::drawBitmap(const fw::BitmapData& data, const fw::Transform& transform,
                            double alpha, bool smoothing, fw::PixelSnapping snapping) {
  const std::uint8_t a = alphaByte(alpha);
  if (a == 0 || data.empty() || !target_) return;
  fw::Transform t = transform;
  if (snapping == fw::PixelSnapping::ALWAYS) {
    t.tx = std::round(t.tx);
    t.ty = std::round(t.ty);
  }
  const fw::Rect d = t.apply(fw::Rect::of(0, 0, data.width(), data.height()));
  if (!(d.width > 0 && d.height > 0) || !std::isfinite(d.x) || !std::isfinite(d.y)) return;
  Picture* p = picture(data);
  if (!p) return;
  pixman_image_t* mask = a < 255 ? opacity(a) : nullptr;
  // An opaque picture at full opacity replaces what it is drawn on: a copy. Under an
  // opacity it is read without its alpha, which pixman blends faster.
  const pixman_op_t op = p->opaque && !mask ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
  pixman_image_t* source = p->opaque && mask ? p->xrgb.get() : p->argb.get();

  // Unscaled: texel for texel at a whole pixel. Nearest sampling at a sub-pixel place
  // picks each pixel's texel as the whole-pixel place nearest to it would (halves up).
  if (t.sx == 1 && t.sy == 1 && (!smoothing || (whole(t.tx) && whole(t.ty)))) {
    const double x = std::floor(t.tx + 0.5), y = std::floor(t.ty + 0.5);
    if (!(std::abs(x) < kMaxPlace && std::abs(y) < kMaxPlace)) return;
    place(op, source, mask, static_cast<long>(x), static_cast<long>(y), data.width(),
          data.height());
    return;
  }

  // Scaled, mirrored or smoothed at a sub-pixel place: the pixels whose centres the
  // picture covers (edges on a centre count on their right and lower side, as pixman's
  // nearest sampling has it), each sampled through the inverse transform.
  const double x0 = std::floor(d.x + 0.5), y0 = std::floor(d.y + 0.5);
  const double x1 = std::floor(d.right() + 0.5), y1 = std::floor(d.bottom() + 0.5);
  if (!(std::abs(x0) < kMaxPlace && std::abs(y0) < kMaxPlace && std::abs(x1) < kMaxPlace &&
        std::abs(y1) < kMaxPlace))
    return;
  Draw draw{};
  if (!clip(static_cast<long>(x0), static_cast<long>(y0), static_cast<long>(x1),
            static_cast<long>(y1), draw.box))
    return;
  // Box pixel (i, j), counted from the box's corner, samples the picture at
  // ((box.x1 + i + 0.5 - tx) / sx, ...).
  pixman_f_transform_t inverse;
  pixman_f_transform_init_identity(&inverse);
  inverse.m[0][0] = 1 / t.sx;
  inverse.m[0][2] = (draw.box.x1 - t.tx) / t.sx;
  inverse.m[1][1] = 1 / t.sy;
  inverse.m[1][2] = (draw.box.y1 - t.ty) / t.sy;
  if (!pixman_transform_from_pixman_f_transform(&draw.transform, &inverse)) return;
  draw.op = op;
  draw.source = source;
  draw.mask = mask;
  draw.placed = true;
  draw.filter = smoothing ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST;
  draws_.push_back(draw);
}

bool Compositor::coversTarget(const Draw& d) const {
  return d.op == PIXMAN_OP_SRC && !d.mask && d.box.x1 == 0 && d.box.y1 == 0 &&
         d.box.x2 == targetWidth_ && d.box.y2 == targetHeight_;
}

void Compositor::endFrame() {
  if (target_) {
    std::size_t first = 0;
    bool covered = false;
    for (std::size_t i = draws_.size(); i-- > 0 && !covered;)
      if (coversTarget(draws_[i])) {
        first = i;
        covered = true;
      }
    if (!covered)
      pixman_image_composite32(PIXMAN_OP_SRC, solid(0xFF000000u | clearColor_), nullptr,
                               target_.get(), 0, 0, 0, 0, 0, 0, targetWidth_, targetHeight_);
    for (std::size_t i = first; i < draws_.size(); ++i) {
      const Draw& d = draws_[i];
      if (d.placed) {
        pixman_image_set_transform(d.source, &d.transform);
        pixman_image_set_filter(d.source, d.filter, nullptr, 0);
      } else {
        pixman_image_set_transform(d.source, nullptr);
      }
      pixman_image_composite32(d.op, d.source, d.mask, target_.get(), d.sourceX, d.sourceY, 0, 0,
                               d.box.x1, d.box.y1, d.box.x2 - d.box.x1, d.box.y2 - d.box.y1);
    }
  }
  draws_.clear();
  inFrame_ = false;
  if (clearAtEnd_) {
    clearAtEnd_ = false;
    dropUnusedFor(0);
  }
  evict();
  ++frame_;
}

// The one rule for all that is kept, run once the frame's composites are made: whatever
// has not been drawn for kKeepFrames frames goes; and while the rest holds more than
// kCacheBudget bytes, whatever was drawn longest ago goes next (halving the age each
// time), down to what this frame drew, which stays: the next frame most likely draws it
// again. So what is kept never holds more than the budget besides one frame's drawings,
// and a drawing gone from the stage is let go within kKeepFrames frames.
void Compositor::evict() {
  for (std::uint64_t age = kKeepFrames;; age /= 2) {
    dropUnusedFor(age);
    if (cachedBytes_ <= kCacheBudget || age <= 1) return;
  }
}

void Compositor::dropUnusedFor(std::uint64_t age) {
  auto sweep = [&](auto& table) {
    for (auto it = table.begin(); it != table.end();) {
      if (age > 0 && frame_ - it->second.lastFrame < age) {
        ++it;
        continue;
      }
      cachedBytes_ -= it->second.bytes;
      it = table.erase(it);
    }
  };
  sweep(rasters_);
  sweep(coverages_);
  sweep(pictures_);
  sweep(solids_);
}

}  // namespace platform
