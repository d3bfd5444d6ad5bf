// The SDL back end's fast paths: pictures and rasters split into rectangles of one alpha
// and blended rectangles, flat parts drawn unblended or alpha-less, and a frame's blits
// made at its end without what later opaque copies cover. Every frame is checked against
// a composite worked out here from the source pixels, pixel for pixel.
//
// How close that composite must be. SDL's software renderer (2.26, measured over every
// source and target value at a spread of alphas) blends a texel of alpha a as
//   (s * a >> 8) + (d * (255 - a) >> 8)
// rounding both products down, so a translucent pixel lands up to 3 below the exact
// straight-alpha value s * a / 255 + d * (1 - a / 255), and up to 1 above it under an
// opacity (where the texel's alpha is first multiplied by the opacity and rounded down).
// No tolerance of 1 or 2 holds for that arithmetic, so each translucent blend a pixel has
// been through allows 3 more (less what later blends shrink of it). Opaque texels at full
// opacity are copied, and transparent ones leave the target alone: those pixels must
// match exactly. Opacities reach SDL as bytes, so the composite uses the byte too.
//
// Apart from that, pictures are checked against SDL itself drawing the whole picture in
// one copy: at full opacity the parts must give exactly its pixels; under an opacity the
// alpha-less flat parts may differ from its per-pixel blend by 2.
#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/BitmapData.h"
#include "framework/DisplayObject.h"
#include "framework/Stage.h"
#include "platform/HeadlessHost.h"
#include "platform/SdlRenderer.h"

namespace {

using platform::HeadlessHost;
using platform::SdlRenderer;
using Pixels = std::vector<std::uint32_t>;

// The most one translucent blend by SDL may stray from the exact value (see above).
constexpr double kBlendSlack = 3;

std::uint32_t alphaOf(std::uint32_t p) { return p >> 24; }
int channel(std::uint32_t p, int c) { return static_cast<int>((p >> (16 - 8 * c)) & 0xFF); }

// A fixed-seed source of pixels; plain modulo keeps the pictures the same on any library.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : gen_(seed) {}
  std::uint32_t below(std::uint32_t n) { return gen_() % n; }
  std::uint32_t colour() { return gen_() & 0xFFFFFF; }
  std::uint32_t opaque() { return 0xFF000000u | colour(); }
  std::uint32_t withAlpha(std::uint32_t a) { return (a << 24) | colour(); }

 private:
  std::mt19937 gen_;
};

std::shared_ptr<fw::BitmapData> picture(int w, int h, const Pixels& pixels) {
  return std::make_shared<fw::BitmapData>(w, h, pixels);
}

// Random opaque colours throughout: a background on which any misplaced pixel shows.
std::shared_ptr<fw::BitmapData> busyPicture(int w, int h, std::uint32_t seed) {
  Dice dice(seed);
  Pixels px(static_cast<std::size_t>(w) * h);
  for (auto& p : px) p = dice.opaque();
  return picture(w, h, px);
}

// A translucent picture of one alpha throughout.
std::shared_ptr<fw::BitmapData> veilPicture(int w, int h, std::uint32_t seed) {
  Dice dice(seed);
  Pixels px(static_cast<std::size_t>(w) * h);
  for (auto& p : px) p = dice.withAlpha(128);
  return picture(w, h, px);
}

// 100 x 90, random colours everywhere: an opaque block large enough to cover what lies
// below it, a translucent block with a hole, a soft edge, a band of mixed alphas, stray
// pixels in the transparent margin and a transparent foot.
std::shared_ptr<fw::BitmapData> mixedPicture(std::uint32_t seed) {
  const int w = 100, h = 90;
  Dice dice(seed);
  Pixels px(static_cast<std::size_t>(w) * h, 0);
  auto at = [&](int x, int y) -> std::uint32_t& { return px[static_cast<std::size_t>(y) * w + x]; };
  const std::uint32_t levels[] = {0, 40, 128, 200, 255};
  for (int y = 3; y < 80; ++y)
    for (int x = 3; x < 97; ++x) {
      std::uint32_t a = 255;
      if (y >= 53 && y < 70 && x < 50) a = (y >= 57 && y < 66 && x >= 10 && x < 30) ? 0 : 128;
      if (y >= 53 && y < 70 && x >= 50) a = static_cast<std::uint32_t>(255 - (x - 50) * 5);
      if (y >= 70) a = levels[dice.below(5)];
      at(x, y) = a ? dice.withAlpha(a) : 0x00FFFFFFu;  // colour under alpha 0 must not show
    }
  at(1, 1) = dice.opaque();
  at(98, 86) = dice.withAlpha(77);
  return picture(w, h, px);
}

// --- the exact composite ------------------------------------------------------------------

class Composite {
 public:
  Composite(int w, int h, std::uint32_t clear)
      : w_(w), h_(h), rgb_(static_cast<std::size_t>(w) * h * 3), slack_(static_cast<std::size_t>(w) * h, 0) {
    for (std::size_t i = 0; i < slack_.size(); ++i)
      for (int c = 0; c < 3; ++c) rgb_[i * 3 + c] = channel(clear, c);
  }
  int width() const { return w_; }
  int height() const { return h_; }

  // Straight-alpha `p` at opacity `opacity` over pixel (x, y).
  void over(int x, int y, std::uint32_t p, double opacity) {
    blend(x, y, alphaOf(p) / 255.0 * opacity, [&](int c, double a) { return channel(p, c) * a; },
          alphaOf(p) == 255 && opacity == 1);
  }
  // Premultiplied `p` (as cairo keeps it) at opacity `opacity` over pixel (x, y).
  void overPremultiplied(int x, int y, std::uint32_t p, double opacity) {
    blend(x, y, alphaOf(p) / 255.0 * opacity, [&](int c, double) { return channel(p, c) * opacity; },
          alphaOf(p) == 255 && opacity == 1);
  }

  // Pixels of `got` (0xAARRGGBB, alpha ignored) that stray further than allowed.
  ::testing::AssertionResult check(const Pixels& got) const {
    if (got.size() != slack_.size())
      return ::testing::AssertionFailure() << "frame of " << got.size() << " pixels, expected "
                                           << slack_.size();
    int bad = 0;
    std::ostringstream first;
    for (std::size_t i = 0; i < slack_.size(); ++i) {
      bool off = false;
      for (int c = 0; c < 3; ++c)
        off |= std::abs(channel(got[i], c) - rgb_[i * 3 + c]) > slack_[i] + 0.5;
      if (!off) continue;
      if (++bad <= 4)
        first << " (" << i % w_ << ", " << i / w_ << ") is (" << channel(got[i], 0) << ", "
              << channel(got[i], 1) << ", " << channel(got[i], 2) << ") for ("
              << rgb_[i * 3] << ", " << rgb_[i * 3 + 1] << ", " << rgb_[i * 3 + 2] << ") +- "
              << slack_[i] << ";";
    }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels off:" << first.str();
  }

 private:
  template <typename Source>
  void blend(int x, int y, double a, Source source, bool copy) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    const std::size_t i = static_cast<std::size_t>(y) * w_ + x;
    for (int c = 0; c < 3; ++c) rgb_[i * 3 + c] = source(c, a) + rgb_[i * 3 + c] * (copy ? 0 : 1 - a);
    slack_[i] = copy ? 0 : slack_[i] * (1 - a) + kBlendSlack;
  }

  int w_, h_;
  std::vector<double> rgb_;
  std::vector<double> slack_;
};

// The opacity as the renderer hands it to SDL: a byte.
double opacityByte(double alpha) { return std::lround(std::clamp(alpha, 0.0, 1.0) * 255) / 255.0; }

// A picture drawn at whole-pixel (x, y) at a whole scale (-1: mirrored left to right, its
// right edge at x).
void paintPicture(Composite& out, const fw::BitmapData& data, int x, int y, int scale,
                  double opacity) {
  const auto px = data.pixels();
  for (int v = 0; v < data.height(); ++v)
    for (int u = 0; u < data.width(); ++u) {
      const std::uint32_t p = px[static_cast<std::size_t>(v) * data.width() + u];
      if (scale < 0) {
        out.over(x - 1 - u, y + v, p, opacity);
        continue;
      }
      for (int j = 0; j < scale; ++j)
        for (int i = 0; i < scale; ++i) out.over(x + u * scale + i, y + v * scale + j, p, opacity);
    }
}

// A drawing's shapes rasterized here by cairo where they sit on the stage, then laid over.
void paintDrawing(Composite& out, const fw::Graphics& g, double x, double y, double opacity) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.width(), out.height());
  cairo_t* cr = cairo_create(s);
  cairo_translate(cr, x, y);
  for (const fw::FillShape& f : g.shapes()) {
    cairo_set_source_rgba(cr, channel(f.color, 0) / 255.0, channel(f.color, 1) / 255.0,
                          channel(f.color, 2) / 255.0, f.alpha);
    const double r = std::min({f.ellipseWidth / 2, f.width / 2, f.height / 2});
    if (f.kind == fw::FillShape::Kind::RoundRect && r > 0) {
      EXPECT_EQ(f.ellipseWidth, f.ellipseHeight) << "the composite draws round corners only";
      cairo_new_sub_path(cr);
      cairo_arc(cr, f.x + f.width - r, f.y + r, r, -M_PI / 2, 0);
      cairo_arc(cr, f.x + f.width - r, f.y + f.height - r, r, 0, M_PI / 2);
      cairo_arc(cr, f.x + r, f.y + f.height - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, f.x + r, f.y + r, r, M_PI, 1.5 * M_PI);
      cairo_close_path(cr);
    } else {
      cairo_rectangle(cr, f.x, f.y, f.width, f.height);
    }
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int v = 0; v < out.height(); ++v)
    for (int u = 0; u < out.width(); ++u)
      out.overPremultiplied(u, v, reinterpret_cast<const std::uint32_t*>(data + v * stride)[u], opacity);
  cairo_surface_destroy(s);
}

// What SDL itself makes of the whole picture drawn in one copy on `under`.
Pixels sdlWhole(Pixels under, int w, int h, const fw::BitmapData& data, SDL_FRect dst,
                double alpha, bool smoothing, bool mirrored) {
  SDL_Surface* target =
      SDL_CreateRGBSurfaceWithFormatFrom(under.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                     data.width(), data.height());
  SDL_UpdateTexture(t, nullptr, data.pixels().data(), data.width() * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(t, static_cast<Uint8>(std::lround(alpha * 255)));
  SDL_SetTextureScaleMode(t, smoothing ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  if (mirrored)
    SDL_RenderCopyExF(r, t, nullptr, &dst, 0, nullptr, SDL_FLIP_HORIZONTAL);
  else
    SDL_RenderCopyF(r, t, nullptr, &dst);
  SDL_RenderFlush(r);
  SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
  return under;
}

::testing::AssertionResult within(const Pixels& got, const Pixels& want, int w, int tolerance) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  int bad = 0;
  std::ostringstream first;
  for (std::size_t i = 0; i < got.size(); ++i) {
    bool off = false;
    for (int c = 0; c < 3; ++c) off |= std::abs(channel(got[i], c) - channel(want[i], c)) > tolerance;
    if (off && ++bad <= 4)
      first << " (" << i % w << ", " << i / w << ") is " << std::hex << (got[i] & 0xFFFFFF)
            << " for " << (want[i] & 0xFFFFFF) << std::dec << ";";
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels further than " << tolerance
                                       << " from SDL's whole picture:" << first.str();
}

// --- how pictures are split ---------------------------------------------------------------

// Every visible pixel in exactly one part, no part over another or outside the picture,
// none wholly transparent; a flat part has its recorded alpha throughout, a blended one
// records its highest, and each is cut to its visible pixels.
::testing::AssertionResult splitHolds(const Pixels& px, int w, int h, int stride) {
  const SdlRenderer::Split s = SdlRenderer::split(px.data(), w, h, stride);
  auto alpha = [&](int x, int y) { return alphaOf(px[static_cast<std::size_t>(y) * stride + x]); };
  std::vector<int> owners(static_cast<std::size_t>(w) * h, 0);
  std::ostringstream why;
  auto walk = [&](const SdlRenderer::Part& part, bool flat) {
    const SDL_Rect& r = part.rect;
    const char* kind = flat ? "flat" : "blended";
    if (r.w <= 0 || r.h <= 0 || r.x < 0 || r.y < 0 || r.x + r.w > w || r.y + r.h > h) {
      why << kind << " part {" << r.x << ", " << r.y << ", " << r.w << ", " << r.h
          << "} is not inside the picture; ";
      return;
    }
    std::uint32_t top = 0;
    bool left = false, right = false, upper = false, lower = false;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        ++owners[static_cast<std::size_t>(y) * w + x];
        const std::uint32_t a = alpha(x, y);
        top = std::max(top, a);
        if (flat && a != part.alpha)
          why << "flat part of alpha " << int(part.alpha) << " has " << a << " at (" << x
              << ", " << y << "); ";
        if (a > 0) {
          left |= x == r.x;
          right |= x == r.x + r.w - 1;
          upper |= y == r.y;
          lower |= y == r.y + r.h - 1;
        }
      }
    if (top == 0) why << kind << " part at (" << r.x << ", " << r.y << ") is transparent; ";
    if (!flat && top != part.alpha)
      why << "blended part records alpha " << int(part.alpha) << ", its highest is " << top << "; ";
    if (!flat && !(left && right && upper && lower))
      why << "blended part at (" << r.x << ", " << r.y << ") keeps a transparent margin; ";
  };
  for (const auto& part : s.flat) walk(part, true);
  for (const auto& part : s.blended) walk(part, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = owners[static_cast<std::size_t>(y) * w + x];
      if (n > 1 || (n == 0 && alpha(x, y) > 0))
        why << "(" << x << ", " << y << ") of alpha " << alpha(x, y) << " is in " << n
            << " parts; ";
    }
  if (why.str().empty()) return ::testing::AssertionSuccess();
  std::string text = why.str();
  if (text.size() > 600) text = text.substr(0, 600) + "...";
  return ::testing::AssertionFailure() << text;
}

struct SplitCase {
  const char* name;
  int w, h;
  std::uint32_t (*pixel)(int x, int y);
  int padding;  // extra words per row, filled with opaque pixels that must not be read
};

Pixels layOut(const SplitCase& c) {
  const int stride = c.w + c.padding;
  Pixels px(static_cast<std::size_t>(stride) * c.h, 0xFF123456u);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      px[static_cast<std::size_t>(y) * stride + x] =
          c.pixel(x, y) | ((static_cast<std::uint32_t>(x * 7 + y * 13) & 0xFF) << 8);
  return px;
}

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, PartsHoldEveryVisiblePixelOnce) {
  const SplitCase& c = GetParam();
  EXPECT_TRUE(splitHolds(layOut(c), c.w, c.h, c.w + c.padding));
}

std::uint32_t withAlpha(std::uint32_t a) { return a << 24; }

INSTANTIATE_TEST_SUITE_P(
    Pictures, SplitTable,
    ::testing::Values(
        SplitCase{"opaque", 48, 40, [](int, int) { return withAlpha(255); }, 0},
        SplitCase{"transparent", 30, 30, [](int, int) { return withAlpha(0); }, 0},
        SplitCase{"margin", 50, 44,
                  [](int x, int y) { return withAlpha(x >= 5 && x < 45 && y >= 7 && y < 37 ? 255 : 0); }, 0},
        SplitCase{"soft_edge", 64, 32,
                  [](int x, int) { return withAlpha(x < 52 ? 255 : 255 - (x - 51) * 20); }, 0},
        SplitCase{"holes", 60, 60,
                  [](int x, int y) {
                    const bool big = x >= 10 && x < 30 && y >= 10 && y < 30;
                    const bool small = x % 13 == 5 && y % 11 == 7;
                    return withAlpha(big || small ? 0 : 255);
                  }, 0},
        SplitCase{"checkerboard", 40, 40,
                  [](int x, int y) {
                    const std::uint32_t levels[] = {0, 64, 255, 128};
                    return withAlpha(levels[(x / 8 + y / 8 * 3) % 4]);
                  }, 0},
        SplitCase{"translucent_around_opaque", 70, 50,
                  [](int x, int y) { return withAlpha(x >= 20 && x < 50 && y >= 15 && y < 35 ? 255 : 128); }, 0},
        SplitCase{"opaque_1x1", 1, 1, [](int, int) { return withAlpha(255); }, 0},
        SplitCase{"translucent_1x1", 1, 1, [](int, int) { return withAlpha(9); }, 0},
        SplitCase{"transparent_1x1", 1, 1, [](int, int) { return withAlpha(0); }, 0},
        SplitCase{"column", 1, 80, [](int, int y) { return withAlpha(y < 20 ? 0 : y < 60 ? 255 : 100); }, 0},
        SplitCase{"row", 90, 1, [](int x, int) { return withAlpha(x % 30 < 25 ? 255 : 0); }, 0},
        SplitCase{"padded_rows", 37, 33,
                  [](int x, int y) { return withAlpha(x > 30 || y > 28 ? 0 : x < 3 ? 60 : 255); }, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Pictures of random rectangles of a few alphas over a random ground, some with noise.
TEST(SplitRandom, PartsHoldEveryVisiblePixelOnce) {
  const std::uint32_t levels[] = {0, 0, 90, 180, 255, 255};
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    Dice dice(seed);
    const int w = 1 + static_cast<int>(dice.below(40)), h = 1 + static_cast<int>(dice.below(40));
    Pixels px(static_cast<std::size_t>(w) * h, dice.withAlpha(levels[dice.below(6)]));
    for (int n = static_cast<int>(dice.below(7)); n > 0; --n) {
      const int x0 = static_cast<int>(dice.below(w)), y0 = static_cast<int>(dice.below(h));
      const int x1 = x0 + 1 + static_cast<int>(dice.below(w - x0));
      const int y1 = y0 + 1 + static_cast<int>(dice.below(h - y0));
      const std::uint32_t a = levels[dice.below(6)];
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) px[static_cast<std::size_t>(y) * w + x] = dice.withAlpha(a);
    }
    const std::uint32_t noise = dice.below(3) == 0 ? 20 : 0;  // in percent
    for (auto& p : px)
      if (dice.below(100) < noise) p = dice.withAlpha(levels[dice.below(6)]);
    EXPECT_TRUE(splitHolds(px, w, h, w)) << "seed " << seed << ", " << w << " x " << h;
  }
}

// --- the headless stage -------------------------------------------------------------------

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessHost::resetFramework();
    host_ = std::make_unique<HeadlessHost>();
  }
  void TearDown() override {
    host_.reset();
    HeadlessHost::resetFramework();
  }

  void start(int w, int h, std::uint32_t clear = 0x336699) {
    clear_ = clear;
    host_->run(fw::WindowSettings{w, h, 60, clear, 0, "test", nullptr}, [] {});
  }

  fw::Ptr<fw::Bitmap> addPicture(std::shared_ptr<fw::BitmapData> data, double x, double y,
                                 double alpha = 1, double scaleX = 1, double scaleY = 1,
                                 bool smoothing = false) {
    auto b = std::make_shared<fw::Bitmap>(std::move(data), fw::PixelSnapping::AUTO, smoothing);
    b->setX(x);
    b->setY(y);
    b->setAlpha(alpha);
    b->setScaleX(scaleX);
    b->setScaleY(scaleY);
    host_->stage()->addChild(b);
    return b;
  }

  fw::Ptr<fw::Sprite> addRoundRect(double x, double y, double w, double h, double corner,
                                   std::uint32_t color, double fillAlpha, double alpha = 1) {
    auto s = std::make_shared<fw::Sprite>();
    s->graphics().beginFill(color, fillAlpha);
    s->graphics().drawRoundRect(0, 0, w, h, corner, corner);
    s->graphics().endFill();
    s->setX(x);
    s->setY(y);
    s->setAlpha(alpha);
    host_->stage()->addChild(s);
    return s;
  }

  // The exact composite of what is on the stage now, over the clear colour.
  Composite composite() const {
    const fw::Stage& stage = *host_->stage();
    Composite out(stage.stageWidth(), stage.stageHeight(), clear_);
    for (const auto& child : stage.children()) {
      if (!child->visible()) continue;
      const double opacity = opacityByte(child->alpha());
      if (auto* b = dynamic_cast<const fw::Bitmap*>(child.get())) {
        if (!b->bitmapData() || b->bitmapData()->empty()) continue;
        // SDL's software renderer puts a picture at a fractional place at the whole
        // pixel towards 0 (measured on 2.26); only whole scales are composited here.
        const int x = static_cast<int>(child->x()), y = static_cast<int>(child->y());
        const double k = child->scaleX();
        EXPECT_TRUE((k == std::floor(k) || k == -1) &&
                    (k == child->scaleY() || (k == -1 && child->scaleY() == 1)) &&
                    (k == 1 || (x == child->x() && y == child->y())))
            << "the composite takes whole scales, and fractional places only unscaled";
        paintPicture(out, *b->bitmapData(), x, y, static_cast<int>(k), opacity);
      } else if (const fw::Graphics* g = child->graphicsOrNull()) {
        // Drawings are rasterized on a 1/64-pixel grid of places.
        EXPECT_TRUE(child->scaleX() == 1 && child->scaleY() == 1) << "drawings at scale 1 only";
        auto grid = [](double v) { return std::round(v * 64) / 64; };
        paintDrawing(out, *g, grid(child->x()), grid(child->y()), opacity);
      }
    }
    return out;
  }

  // The frame as drawn now, against the composite.
  ::testing::AssertionResult frameMatches() { return composite().check(host_->frame()); }

  std::unique_ptr<HeadlessHost> host_;
  std::uint32_t clear_ = 0;
};

// --- pictures drawn texel for texel -------------------------------------------------------

struct PlaceCase {
  int x, y;
  double alpha;
};

class PictureTexelForTexel : public RendererTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PictureTexelForTexel, MatchesTheCompositeAndSdlsWholePicture) {
  const PlaceCase& c = GetParam();
  start(128, 112);
  addPicture(busyPicture(128, 112, 7), 0, 0);
  const Pixels under = host_->frame();
  auto pic = mixedPicture(11);
  addPicture(pic, c.x, c.y, c.alpha);
  EXPECT_TRUE(frameMatches());
  const SDL_FRect dst{float(c.x), float(c.y), float(pic->width()), float(pic->height())};
  // At full opacity exactly the whole picture's pixels; under an opacity the alpha-less
  // flat parts may differ from its per-pixel blend by 2.
  EXPECT_TRUE(within(host_->frame(), sdlWhole(under, 128, 112, *pic, dst, opacityByte(c.alpha), false, false),
                     128, c.alpha == 1 ? 0 : 2));
}

INSTANTIATE_TEST_SUITE_P(Places, PictureTexelForTexel,
                         ::testing::Values(PlaceCase{13, 9, 1.0}, PlaceCase{-7, 40, 1.0},
                                           PlaceCase{60, -20, 1.0}, PlaceCase{40, 30, 1.0},
                                           PlaceCase{13, 9, 0.5}, PlaceCase{-7, 40, 0.5},
                                           PlaceCase{40, 30, 0.8}, PlaceCase{13, 9, 0.2}));

// --- pictures scaled, mirrored or at a sub-pixel place ------------------------------------

struct PlacedCase {
  const char* name;
  double x, y, scaleX, scaleY, alpha;
  bool smoothing;
  bool composite;  // whole scale: the exact composite applies too
  bool opaque;     // an opaque picture, copied unblended at full opacity
};

class PicturePlaced : public RendererTest, public ::testing::WithParamInterface<PlacedCase> {};

TEST_P(PicturePlaced, MatchesSdlsWholePicture) {
  const PlacedCase& c = GetParam();
  start(128, 112);
  addPicture(busyPicture(128, 112, 5), 0, 0);
  const Pixels under = host_->frame();
  auto pic = c.opaque ? busyPicture(40, 30, 3) : mixedPicture(3);
  addPicture(pic, c.x, c.y, c.alpha, c.scaleX, c.scaleY, c.smoothing);
  if (c.composite) {
    EXPECT_TRUE(frameMatches());
  }
  const double w = pic->width() * std::abs(c.scaleX), h = pic->height() * c.scaleY;
  const SDL_FRect dst{float(c.scaleX < 0 ? c.x - w : c.x), float(c.y), float(w), float(h)};
  EXPECT_TRUE(within(host_->frame(),
                     sdlWhole(under, 128, 112, *pic, dst, opacityByte(c.alpha), c.smoothing, c.scaleX < 0),
                     128, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, PicturePlaced,
    ::testing::Values(PlacedCase{"double", -20, -30, 2, 2, 1.0, false, true, false},
                      PlacedCase{"double_translucent", 4, 3, 2, 2, 0.5, false, true, false},
                      PlacedCase{"double_opaque", 30, 20, 2, 2, 1.0, false, true, true},
                      PlacedCase{"mirrored", 110, 10, -1, 1, 1.0, false, true, false},
                      PlacedCase{"mirrored_opaque", 90, 50, -1, 1, 1.0, false, true, true},
                      PlacedCase{"subpixel", 12.5, 7.25, 1, 1, 1.0, false, true, false},
                      PlacedCase{"subpixel_translucent", 30.75, 20.5, 1, 1, 0.6, false, true, false},
                      PlacedCase{"smoothed", 3, 5, 1.25, 1.1, 1.0, true, false, false},
                      PlacedCase{"smoothed_opaque", 3, 5, 2.5, 1.5, 1.0, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- drawings -----------------------------------------------------------------------------

struct DrawingCase {
  const char* name;
  double x, y, fillAlpha, alpha;
};

class DrawingOverPicture : public RendererTest, public ::testing::WithParamInterface<DrawingCase> {};

// A raster with translucent fill is drawn in one piece at full opacity, an opaque one as
// plain copies and blended corners; under an opacity both go part by part.
TEST_P(DrawingOverPicture, MatchesTheComposite) {
  const DrawingCase& c = GetParam();
  start(96, 80);
  addPicture(busyPicture(96, 80, 9), 0, 0);
  addRoundRect(c.x, c.y, 70, 48, 16, 0xE03070, c.fillAlpha, c.alpha);
  EXPECT_TRUE(frameMatches());
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, DrawingOverPicture,
    ::testing::Values(DrawingCase{"translucent", 10, 12, 0.9, 1.0},
                      DrawingCase{"opaque", 10, 12, 1.0, 1.0},
                      DrawingCase{"translucent_faded", 10, 12, 0.9, 0.5},
                      DrawingCase{"opaque_faded", 10, 12, 1.0, 0.5},
                      DrawingCase{"subpixel", 10.25, 12.5, 0.9, 1.0},
                      DrawingCase{"subpixel_opaque", 10.25, 12.5, 1.0, 1.0},
                      DrawingCase{"nearly_whole", 20.31, 11.995, 0.9, 1.0},
                      DrawingCase{"off_the_corner", -5.375, 50.625, 1.0, 1.0},
                      DrawingCase{"off_the_corner_faded", 40.5, -20, 1.0, 0.7}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what later opaque copies cover -------------------------------------------------------

TEST_F(RendererTest, CoveredObjectsLeaveNoTrace) {
  start(160, 120);
  addPicture(mixedPicture(1), 20, 15);
  addPicture(mixedPicture(2), 30, 25, 0.5);
  addPicture(busyPicture(20, 20, 4), 35, 30, 1, 2, 2);  // scaled: drawn whole
  addRoundRect(25, 25, 60, 40, 12, 0x20C040, 0.9);
  addPicture(busyPicture(130, 110, 3), 10, 5);
  EXPECT_TRUE(frameMatches());
}

TEST_F(RendererTest, PartlyCoveredObjectsShowWhereUncovered) {
  start(160, 120);
  addPicture(busyPicture(160, 120, 8), 0, 0);
  addPicture(mixedPicture(1), 10, 10);
  addPicture(mixedPicture(2), 60, 50, 0.5);
  addPicture(busyPicture(30, 30, 6), 70, 5, 1, 2, 2);
  addRoundRect(5, 70, 90, 40, 16, 0x2040C0, 0.9);
  addPicture(busyPicture(64, 64, 3), 40, 30);
  addPicture(busyPicture(70, 66, 4), 100, 70);
  EXPECT_TRUE(frameMatches());
}

// More covers inside one picture than it is worth cutting it around.
TEST_F(RendererTest, ManyCoversOverOnePicture) {
  start(360, 260);
  addPicture(veilPicture(340, 240, 5), 10, 10);
  for (int i = 0; i < 12; ++i) addPicture(busyPicture(64, 64, 20 + i), 20 + (i % 4) * 80, 20 + (i / 4) * 80);
  EXPECT_TRUE(frameMatches());
}

// A scaled or sub-pixel picture is left out only when a cover holds all of it.
TEST_F(RendererTest, PicturesStickingOutOfACoverShowTheRest) {
  start(200, 160);
  addPicture(busyPicture(20, 20, 1), 30, 10, 1, 2, 2);     // x 30..69, y 10..49
  addPicture(busyPicture(20, 20, 2), 80, 40, 1, 2, 2);     // x 80..119, y 40..79
  addPicture(busyPicture(30, 20, 3), 120.5, 100.5);        // SDL puts it at x 120, y 100
  addPicture(busyPicture(69, 64, 4), 0, 0);                // holds the first but its last column
  addPicture(busyPicture(64, 79, 5), 70, 0);               // the second but its last row
  addPicture(busyPicture(80, 59, 6), 110, 101);            // the third but its first row
  const Pixels frame = host_->frame();
  EXPECT_TRUE(frameMatches());
  // The uncovered edges show the pictures, not the clear colour.
  EXPECT_NE(frame[10 * 200 + 69] & 0xFFFFFF, clear_);
  EXPECT_NE(frame[79 * 200 + 80] & 0xFFFFFF, clear_);
  EXPECT_NE(frame[100 * 200 + 120] & 0xFFFFFF, clear_);
}

TEST_F(RendererTest, WhatACoverHidShowsWhenItGoes) {
  start(160, 120);
  addPicture(mixedPicture(1), 20, 15);
  addRoundRect(30, 40, 60, 40, 12, 0x20C040, 1.0);
  auto cover = addPicture(busyPicture(140, 110, 3), 10, 5);
  ASSERT_TRUE(frameMatches());
  cover->setVisible(false);
  EXPECT_TRUE(frameMatches());
  cover->setVisible(true);
  EXPECT_TRUE(frameMatches());
  cover->setX(80);
  EXPECT_TRUE(frameMatches());
  cover->setAlpha(0.5);
  EXPECT_TRUE(frameMatches());
}

TEST_F(RendererTest, TranslucentObjectsOverAnOpaqueOneStillBlend) {
  start(160, 120);
  addPicture(busyPicture(150, 110, 3), 5, 5);
  auto shared = mixedPicture(1);
  addPicture(shared, 0, 0);
  addPicture(mixedPicture(2), 50, 40, 0.6);
  addPicture(shared, 70, 20, 0.4);  // the same textures again, under another opacity
  addRoundRect(20, 60, 100, 50, 20, 0xFFFFFF, 0.7);
  addPicture(busyPicture(40, 40, 6), 100, 10, 0.5);
  addPicture(veilPicture(60, 50, 7), 90, 60, 0.6);
  EXPECT_TRUE(frameMatches());
}

TEST_F(RendererTest, ClearColourShowsWhereNothingCovers) {
  start(96, 80);
  auto full = addPicture(busyPicture(96, 80, 2), 0, 0);
  EXPECT_TRUE(frameMatches());  // covers the whole target: no clear needed
  full->setVisible(false);
  EXPECT_TRUE(frameMatches());  // the clear must come back
  full->setVisible(true);
  full->setAlpha(0.5);
  EXPECT_TRUE(frameMatches());  // blends with the clear colour
  full->setAlpha(1);
  full->setX(-3);
  EXPECT_TRUE(frameMatches());  // a strip on the right is uncovered
  auto over = addPicture(busyPicture(120, 100, 4), -10, -10);
  EXPECT_TRUE(frameMatches());  // larger than the target, covering it all
  over->setY(-30);
  EXPECT_TRUE(frameMatches());
}

TEST_F(RendererTest, ResizedStageWithPicturesAtTheEdges) {
  start(96, 80);
  addPicture(busyPicture(96, 80, 2), 0, 0);
  addPicture(busyPicture(70, 70, 5), 60, 50);  // off the right and bottom
  addPicture(mixedPicture(4), -30, 40);
  addPicture(mixedPicture(6), 50, -40, 0.5);
  ASSERT_TRUE(frameMatches());
  for (auto [w, h] : {std::pair{140, 120}, {70, 50}, {96, 80}, {200, 60}}) {
    host_->resize(w, h);
    EXPECT_TRUE(frameMatches()) << w << " x " << h;
  }
}

// --- what is kept between frames ----------------------------------------------------------

TEST_F(RendererTest, ChangedPictureDataIsDrawn) {
  start(128, 112);
  addPicture(busyPicture(128, 112, 1), 0, 0);
  auto first = mixedPicture(1);
  auto shown = addPicture(first, 10, 10);
  ASSERT_TRUE(frameMatches());
  shown->setBitmapData(busyPicture(50, 40, 2));
  EXPECT_TRUE(frameMatches());
  shown->setBitmapData(first);
  EXPECT_TRUE(frameMatches());
  // Under an opacity the alpha-less parts are made when first needed, from the new data.
  shown->setAlpha(0.5);
  EXPECT_TRUE(frameMatches());
  shown->setBitmapData(mixedPicture(2));
  EXPECT_TRUE(frameMatches());
  // A picture made where a dropped one was is a new picture all the same.
  shown->setBitmapData(nullptr);
  first.reset();
  EXPECT_TRUE(frameMatches());
  shown->setBitmapData(mixedPicture(3));
  EXPECT_TRUE(frameMatches());
}

TEST_F(RendererTest, ChangedDrawingIsRasterizedAgain) {
  start(96, 80);
  addPicture(busyPicture(96, 80, 1), 0, 0);
  auto box = addRoundRect(10, 10, 60, 40, 12, 0xE03070, 1.0);
  ASSERT_TRUE(frameMatches());
  SdlRenderer& renderer = host_->renderer();
  const auto before = renderer.rasterizations();
  auto redraw = [&](std::uint32_t color, double fillAlpha, double w) {
    box->graphics().clear();
    box->graphics().beginFill(color, fillAlpha);
    box->graphics().drawRoundRect(0, 0, w, 40, 12, 12);
    box->graphics().endFill();
  };
  redraw(0x3070E0, 1.0, 60);
  EXPECT_TRUE(frameMatches());
  redraw(0x3070E0, 0.6, 60);
  EXPECT_TRUE(frameMatches());
  redraw(0x3070E0, 0.6, 75);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterizations(), before + 3);
  // The same drawing made again is the raster already made.
  redraw(0x3070E0, 0.6, 75);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterizations(), before + 3);
  renderer.clearCache();
  fw::Stage::markDirty();
  EXPECT_TRUE(frameMatches());
}

TEST_F(RendererTest, IdenticalDrawingsShareOneRasterUntilOneChanges) {
  start(96, 80);
  addPicture(busyPicture(96, 80, 1), 0, 0);
  std::vector<fw::Ptr<fw::Sprite>> boxes;
  for (int i = 0; i < 4; ++i) boxes.push_back(addRoundRect(4 + i * 22, 10 + i * 5, 20, 30, 8, 0x20C040, 0.8));
  ASSERT_TRUE(frameMatches());
  SdlRenderer& renderer = host_->renderer();
  EXPECT_EQ(renderer.rasterCount(), 1u);
  // The others keep the shared raster as it was.
  boxes[1]->graphics().beginFill(0xC02040, 0.8);
  boxes[1]->graphics().drawRect(5, 5, 10, 10);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterCount(), 2u);
  // The same drawing at another sub-pixel place is another raster.
  addRoundRect(6.5, 48, 20, 30, 8, 0x20C040, 0.8);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterCount(), 3u);
}

// A drawing long out of sight gives its raster back and is rasterized again on return.
TEST_F(RendererTest, StaleRasterIsDroppedAndMadeAgain) {
  start(64, 48);
  auto ticker = addPicture(busyPicture(8, 8, 1), 0, 0);
  auto box = addRoundRect(20, 10, 30, 30, 10, 0x20C040, 0.8);
  addRoundRect(10, 20, 30, 20, 10, 0xC04020, 0.8);  // in sight throughout
  ASSERT_TRUE(frameMatches());
  SdlRenderer& renderer = host_->renderer();
  box->setVisible(false);
  for (int i = 0; i < 600; ++i) {
    ticker->setX(i % 2);
    host_->advance(20);
  }
  EXPECT_EQ(renderer.rasterCount(), 1u);
  box->setVisible(true);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterCount(), 2u);
}

}  // namespace
