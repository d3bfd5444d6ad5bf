// The compositor, through the headless host: every frame is checked against the exact
// composite of what is on the stage, worked out here in floating point from the source
// colours (straight alpha, as the test made them) and from cairo's coverage of each
// drawing where it sits. Pixman rounds every blend exactly, so a pixel that only copies
// made must match exactly, and one that blends made within 2 per channel.
//
// Besides the pixels: pictures scaled, mirrored and at sub-pixel places; what later
// opaque copies cover; and what is kept between frames, and for how long.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/BitmapData.h"
#include "framework/DisplayObject.h"
#include "framework/Stage.h"
#include "platform/Compositor.h"
#include "platform/HeadlessHost.h"

namespace {

using platform::Compositor;
using platform::HeadlessHost;
using Pixels = std::vector<std::uint32_t>;

// How far a blended pixel may lie from the exact composite, per channel; and a smoothed
// one, whose texels pixman mixes with weights of 7 bits (1/128 pixel steps), which
// between texels of full contrast is up to 1 off in each direction, before the mix and
// its blend are rounded. The game itself shows no picture smoothed off its own scale.
constexpr double kBlendTolerance = 2;
constexpr double kSmoothedTolerance = 4;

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

// The straight-alpha colours each test picture was made from (BitmapData keeps them
// premultiplied, which rounds them: the composite starts from what the test meant).
std::map<const fw::BitmapData*, Pixels>& madeFrom() {
  static std::map<const fw::BitmapData*, Pixels> pictures;
  return pictures;
}

std::shared_ptr<fw::BitmapData> picture(int w, int h, const Pixels& pixels) {
  auto data = std::make_shared<fw::BitmapData>(w, h, pixels);
  madeFrom()[data.get()] = pixels;
  return data;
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
      : w_(w), h_(h), rgb_(static_cast<std::size_t>(w) * h * 3), tolerance_(static_cast<std::size_t>(w) * h, 0) {
    for (std::size_t i = 0; i < tolerance_.size(); ++i)
      for (int c = 0; c < 3; ++c) rgb_[i * 3 + c] = channel(clear, c);
  }
  int width() const { return w_; }
  int height() const { return h_; }

  // Straight-alpha `p` at opacity `opacity` over pixel (x, y).
  void over(int x, int y, std::uint32_t p, double opacity) {
    blend(x, y, alphaOf(p) / 255.0 * opacity, [&](int c, double a) { return channel(p, c) * a; });
  }
  // Premultiplied `p` (as cairo keeps it) at opacity `opacity` over pixel (x, y).
  void overPremultiplied(int x, int y, std::uint32_t p, double opacity) {
    blend(x, y, alphaOf(p) / 255.0 * opacity, [&](int c, double) { return channel(p, c) * opacity; });
  }
  // A mix of texels, premultiplied channels (0..255) and alpha, over pixel (x, y).
  void overMix(int x, int y, const double rgb[3], double a) {
    blend(x, y, a, [&](int c, double) { return rgb[c]; });
    if (x >= 0 && y >= 0 && x < w_ && y < h_) tolerance_[static_cast<std::size_t>(y) * w_ + x] = kSmoothedTolerance;
  }

  // Pixels of `got` (0xAARRGGBB, alpha ignored) that stray further than allowed.
  ::testing::AssertionResult check(const Pixels& got) const {
    if (got.size() != tolerance_.size())
      return ::testing::AssertionFailure() << "frame of " << got.size() << " pixels, expected "
                                           << tolerance_.size();
    int bad = 0;
    std::ostringstream first;
    for (std::size_t i = 0; i < tolerance_.size(); ++i) {
      const double tolerance = tolerance_[i];
      bool off = false;
      for (int c = 0; c < 3; ++c)
        off |= std::abs(channel(got[i], c) - rgb_[i * 3 + c]) > (tolerance > 0 ? tolerance : 0.5);
      if (!off) continue;
      if (++bad <= 4)
        first << " (" << i % w_ << ", " << i / w_ << ") is (" << channel(got[i], 0) << ", "
              << channel(got[i], 1) << ", " << channel(got[i], 2) << ") for ("
              << rgb_[i * 3] << ", " << rgb_[i * 3 + 1] << ", " << rgb_[i * 3 + 2] << ") +- "
              << tolerance << ";";
    }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels off:" << first.str();
  }

 private:
  template <typename Source>
  void blend(int x, int y, double a, Source source) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    const std::size_t i = static_cast<std::size_t>(y) * w_ + x;
    for (int c = 0; c < 3; ++c) rgb_[i * 3 + c] = source(c, a) + rgb_[i * 3 + c] * (1 - std::min(a, 1.0));
    // A copy is exact; a blend leaves its rounding, and what lay below shows through.
    tolerance_[i] = a >= 1 ? 0 : std::max(kBlendTolerance, tolerance_[i]);
  }

  int w_, h_;
  std::vector<double> rgb_;
  std::vector<double> tolerance_;  // per pixel; 0: exact
};

// A picture drawn unsmoothed at (x, y) at a whole scale (-1: mirrored left to right, its
// right edge at x). At scale 1 a sub-pixel place shows each pixel its nearest texel: the
// picture lands on the whole pixel nearest to its place, halves rounding up.
void paintPicture(Composite& out, const fw::BitmapData& data, double x, double y, int scale,
                  double opacity) {
  const Pixels& px = madeFrom().at(&data);
  const int ox = static_cast<int>(std::floor(x + 0.5)), oy = static_cast<int>(std::floor(y + 0.5));
  for (int v = 0; v < data.height(); ++v)
    for (int u = 0; u < data.width(); ++u) {
      const std::uint32_t p = px[static_cast<std::size_t>(v) * data.width() + u];
      if (scale < 0) {
        out.over(ox - 1 - u, oy + v, p, opacity);
        continue;
      }
      for (int j = 0; j < scale; ++j)
        for (int i = 0; i < scale; ++i) out.over(ox + u * scale + i, oy + v * scale + j, p, opacity);
    }
}

// A picture drawn smoothed at (x, y), scaled by (sx, sy) > 0: each pixel whose centre the
// picture covers takes the bilinear mix of the four texels around its centre's place on
// the picture (premultiplied), the picture's edge texels repeating beyond it.
void paintSmoothed(Composite& out, const fw::BitmapData& data, double x, double y, double sx,
                   double sy, double opacity) {
  const Pixels& px = madeFrom().at(&data);
  auto texel = [&](int u, int v, int c) {
    u = std::clamp(u, 0, data.width() - 1);
    v = std::clamp(v, 0, data.height() - 1);
    const std::uint32_t p = px[static_cast<std::size_t>(v) * data.width() + u];
    return c < 3 ? channel(p, c) * alphaOf(p) / 255.0 : alphaOf(p) / 255.0;
  };
  const int x0 = static_cast<int>(std::floor(x + 0.5)), x1 = static_cast<int>(std::floor(x + sx * data.width() + 0.5));
  const int y0 = static_cast<int>(std::floor(y + 0.5)), y1 = static_cast<int>(std::floor(y + sy * data.height() + 0.5));
  for (int py = y0; py < y1; ++py)
    for (int px0 = x0; px0 < x1; ++px0) {
      const double u = (px0 + 0.5 - x) / sx - 0.5, v = (py + 0.5 - y) / sy - 0.5;
      const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
      const double fu = u - iu, fv = v - iv;
      double mix[4];
      for (int c = 0; c < 4; ++c)
        mix[c] = (texel(iu, iv, c) * (1 - fu) + texel(iu + 1, iv, c) * fu) * (1 - fv) +
                 (texel(iu, iv + 1, c) * (1 - fu) + texel(iu + 1, iv + 1, c) * fu) * fv;
      const double rgb[3] = {mix[0] * opacity, mix[1] * opacity, mix[2] * opacity};
      out.overMix(px0, py, rgb, mix[3] * opacity);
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
    for (int u = 0; u < out.width(); ++u) {
      const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + v * stride)[u];
      // A fill with alpha 1 that covers the pixel wholly is the fill's colour, as exact
      // as a copy; cairo's coverage is what the compositor is given, not an estimate.
      out.overPremultiplied(u, v, p, opacity);
    }
  cairo_surface_destroy(s);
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

  // A plain rectangle (corner 0) or a rounded one, on the stage at (x, y).
  fw::Ptr<fw::Sprite> addRoundRect(double x, double y, double w, double h, double corner,
                                   std::uint32_t color, double fillAlpha, double alpha = 1) {
    auto s = std::make_shared<fw::Sprite>();
    s->graphics().beginFill(color, fillAlpha);
    if (corner > 0)
      s->graphics().drawRoundRect(0, 0, w, h, corner, corner);
    else
      s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    s->setX(x);
    s->setY(y);
    s->setAlpha(alpha);
    host_->stage()->addChild(s);
    return s;
  }
  fw::Ptr<fw::Sprite> addRect(double x, double y, double w, double h, std::uint32_t color,
                              double fillAlpha, double alpha = 1) {
    return addRoundRect(x, y, w, h, 0, color, fillAlpha, alpha);
  }

  // The exact composite of what is on the stage now, over the clear colour.
  Composite composite() const {
    const fw::Stage& stage = *host_->stage();
    Composite out(stage.stageWidth(), stage.stageHeight(), clear_);
    for (const auto& child : stage.children()) {
      if (!child->visible()) continue;
      const double opacity = child->alpha();
      if (auto* b = dynamic_cast<const fw::Bitmap*>(child.get())) {
        if (!b->bitmapData() || b->bitmapData()->empty()) continue;
        const double k = child->scaleX();
        if (b->smoothing() && !(k == 1 && child->scaleY() == 1 && child->x() == std::floor(child->x()) &&
                                child->y() == std::floor(child->y()))) {
          EXPECT_TRUE(k > 0 && child->scaleY() > 0) << "the composite smooths unmirrored pictures only";
          paintSmoothed(out, *b->bitmapData(), child->x(), child->y(), k, child->scaleY(), opacity);
          continue;
        }
        EXPECT_TRUE((k == std::floor(k) || k == -1) &&
                    (k == child->scaleY() || (k == -1 && child->scaleY() == 1)) &&
                    (k == 1 || (child->x() == std::floor(child->x()) && child->y() == std::floor(child->y()))))
            << "the composite takes whole scales, and sub-pixel places only unscaled";
        paintPicture(out, *b->bitmapData(), child->x(), child->y(), static_cast<int>(k), opacity);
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

// --- pictures -----------------------------------------------------------------------------

struct PlacedCase {
  const char* name;
  double x, y, scaleX, scaleY, alpha;
  bool smoothing;
  bool opaque;  // an opaque picture (copied at full opacity, read without alpha under one)
};
void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.name; }

class PictureOverPicture : public RendererTest, public ::testing::WithParamInterface<PlacedCase> {};

TEST_P(PictureOverPicture, MatchesTheComposite) {
  const PlacedCase& c = GetParam();
  start(128, 112);
  addPicture(busyPicture(128, 112, 5), 0, 0);
  auto pic = c.opaque ? busyPicture(40, 30, 3) : mixedPicture(3);
  addPicture(pic, c.x, c.y, c.alpha, c.scaleX, c.scaleY, c.smoothing);
  EXPECT_TRUE(frameMatches());
}

INSTANTIATE_TEST_SUITE_P(
    Placements, PictureOverPicture,
    ::testing::Values(PlacedCase{"whole_pixel", 13, 9, 1, 1, 1.0, false, false},
                      PlacedCase{"off_the_left", -7, 40, 1, 1, 1.0, false, false},
                      PlacedCase{"off_the_top", 60, -20, 1, 1, 1.0, false, false},
                      PlacedCase{"half", 13, 9, 1, 1, 0.5, false, false},
                      PlacedCase{"faint", 40, 30, 1, 1, 0.2, false, false},
                      PlacedCase{"opaque", 30, 20, 1, 1, 1.0, false, true},
                      PlacedCase{"opaque_faded", 30, 20, 1, 1, 0.65, false, true},
                      PlacedCase{"double", -20, -30, 2, 2, 1.0, false, false},
                      PlacedCase{"double_translucent", 4, 3, 2, 2, 0.5, false, false},
                      PlacedCase{"double_opaque", 30, 20, 2, 2, 1.0, false, true},
                      PlacedCase{"mirrored", 110, 10, -1, 1, 1.0, false, false},
                      PlacedCase{"mirrored_opaque", 90, 50, -1, 1, 1.0, false, true},
                      PlacedCase{"subpixel", 12.5, 7.25, 1, 1, 1.0, false, false},
                      PlacedCase{"subpixel_translucent", 30.75, 20.5, 1, 1, 0.6, false, false},
                      PlacedCase{"subpixel_opaque", 30.49, 20.51, 1, 1, 1.0, false, true},
                      PlacedCase{"smoothed", 3, 5, 1.25, 1.1, 1.0, true, false},
                      PlacedCase{"smoothed_faded", 3.5, 5.25, 1.25, 1.1, 0.7, true, false},
                      PlacedCase{"smoothed_opaque", 3, 5, 2.5, 1.5, 1.0, true, true},
                      PlacedCase{"smoothed_subpixel", 20.5, 10.25, 1, 1, 1.0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- drawings -----------------------------------------------------------------------------

struct DrawingCase {
  const char* name;
  double x, y, fillAlpha, alpha;
  double corner;           // 0: a plain rectangle
  bool twoShapes = false;  // with a second shape in another colour, partly over the first
};
void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

class DrawingOverPicture : public RendererTest, public ::testing::WithParamInterface<DrawingCase> {};

// A round rectangle, and a drawing of two shapes in two colours, is a raster of cairo's, a
// plain rectangle on whole pixels a solid fill; at full opacity and faded, on whole pixels
// and between them.
TEST_P(DrawingOverPicture, MatchesTheComposite) {
  const DrawingCase& c = GetParam();
  start(96, 80);
  addPicture(busyPicture(96, 80, 9), 0, 0);
  auto drawing = addRoundRect(c.x, c.y, 70, 48, c.corner, 0xE03070, c.fillAlpha, c.alpha);
  if (c.twoShapes) {
    drawing->graphics().beginFill(0x30E070, c.fillAlpha * 0.8);
    drawing->graphics().drawRoundRect(40, 20, 40, 40, 12, 12);
  }
  EXPECT_TRUE(frameMatches());
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, DrawingOverPicture,
    ::testing::Values(DrawingCase{"translucent", 10, 12, 0.9, 1.0, 16},
                      DrawingCase{"opaque", 10, 12, 1.0, 1.0, 16},
                      DrawingCase{"translucent_faded", 10, 12, 0.9, 0.5, 16},
                      DrawingCase{"opaque_faded", 10, 12, 1.0, 0.5, 16},
                      DrawingCase{"subpixel", 10.25, 12.5, 0.9, 1.0, 16},
                      DrawingCase{"subpixel_opaque", 10.25, 12.5, 1.0, 1.0, 16},
                      DrawingCase{"nearly_whole", 20.31, 11.995, 0.9, 1.0, 16},
                      DrawingCase{"off_the_corner", -5.375, 50.625, 1.0, 1.0, 16},
                      DrawingCase{"off_the_corner_faded", 40.5, -20, 1.0, 0.7, 16},
                      DrawingCase{"rect", 10, 12, 1.0, 1.0, 0},
                      DrawingCase{"rect_translucent", 10, 12, 0.7, 1.0, 0},
                      DrawingCase{"rect_translucent_faded", -10, 40, 0.7, 0.35, 0},
                      DrawingCase{"rect_subpixel", 10.5, 12.25, 0.7, 1.0, 0},
                      DrawingCase{"rect_subpixel_faded", 10.5, 12.25, 1.0, 0.6, 0},
                      DrawingCase{"two_shapes", 10, 12, 1.0, 1.0, 16, true},
                      DrawingCase{"two_shapes_faded", 10, 12, 0.9, 0.6, 16, true},
                      DrawingCase{"two_shapes_subpixel", 10.25, 12.5, 0.9, 1.0, 16, true},
                      DrawingCase{"two_shapes_subpixel_faded", 10.75, 12.25, 1.0, 0.45, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain rectangle on whole pixels, however large, is filled without a raster.
TEST_F(RendererTest, PlainRectangleOnWholePixelsNeedsNoRaster) {
  start(96, 80);
  addPicture(busyPicture(96, 80, 9), 0, 0);
  auto veil = addRect(0, 0, 700, 900, 0xFFFFFF, 0.7, 0.4);
  EXPECT_TRUE(frameMatches());
  veil->setAlpha(1);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(host_->renderer().rasterizations(), 0u);
  veil->setX(0.5);  // now its edges cut pixels
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(host_->renderer().rasterizations(), 1u);
}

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
  addPicture(busyPicture(30, 20, 3), 120.5, 99.5);         // lands at x 121, y 100
  addPicture(busyPicture(69, 64, 4), 0, 0);                // holds the first but its last column
  addPicture(busyPicture(64, 79, 5), 70, 0);               // the second but its last row
  addPicture(busyPicture(80, 59, 6), 110, 101);            // the third but its first row
  const Pixels frame = host_->frame();
  EXPECT_TRUE(frameMatches());
  // The uncovered edges show the pictures, not the clear colour.
  EXPECT_NE(frame[10 * 200 + 69] & 0xFFFFFF, clear_);
  EXPECT_NE(frame[79 * 200 + 80] & 0xFFFFFF, clear_);
  EXPECT_NE(frame[100 * 200 + 121] & 0xFFFFFF, clear_);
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

// A drawing is rasterized again when its shapes change. A drawing of one shape has cairo
// rasterize only its coverage, so a new colour or alpha needs no rasterizing, a new size
// does; a drawing of several shapes is rasterized in their colours, so any change does.
TEST_F(RendererTest, ChangedDrawingIsRasterizedAgain) {
  start(96, 80);
  addPicture(busyPicture(96, 80, 1), 0, 0);
  auto box = addRoundRect(10, 10, 60, 40, 12, 0xE03070, 1.0);
  ASSERT_TRUE(frameMatches());
  Compositor& renderer = host_->renderer();
  auto before = renderer.rasterizations();
  auto redraw = [&](std::uint32_t color, double fillAlpha, double w, bool inlay = false) {
    box->graphics().clear();
    box->graphics().beginFill(color, fillAlpha);
    box->graphics().drawRoundRect(0, 0, w, 40, 12, 12);
    if (inlay) {
      box->graphics().beginFill(color ^ 0xFFFFFF, fillAlpha);
      box->graphics().drawRoundRect(10, 10, 20, 20, 6, 6);
    }
    box->graphics().endFill();
  };
  redraw(0x3070E0, 1.0, 60);
  EXPECT_TRUE(frameMatches());
  redraw(0x3070E0, 0.6, 60);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterizations(), before);
  redraw(0x3070E0, 0.6, 75);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterizations(), before + 1);
  before = renderer.rasterizations();
  redraw(0x3070E0, 0.6, 75, true);
  EXPECT_TRUE(frameMatches());
  redraw(0xE07030, 0.6, 75, true);
  EXPECT_TRUE(frameMatches());
  redraw(0xE07030, 0.8, 75, true);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterizations(), before + 3);
  // The same drawing made again is the raster already made.
  redraw(0xE07030, 0.8, 75, true);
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
  Compositor& renderer = host_->renderer();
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

// A drawing that moves by fractions of a pixel is drawn at each place from the raster made
// for that place, which is kept: moving through the same places again rasterizes nothing,
// and at rest on whole pixels it is drawn from the raster that drawings at rest share.
TEST_F(RendererTest, DrawingComingToRestOnWholePixelsIsExact) {
  start(96, 80);
  addPicture(busyPicture(96, 80, 1), 0, 0);
  addRoundRect(40, 30, 30, 30, 10, 0x20C040, 0.9);  // at rest on whole pixels throughout
  auto box = addRoundRect(10.25, 12.5, 30, 30, 10, 0x20C040, 0.9);
  ASSERT_TRUE(frameMatches());
  Compositor& renderer = host_->renderer();
  const auto made = renderer.rasterizations();
  auto fall = [&] {
    for (double y = 12.5; y < 30; y += 0.37) {
      box->setY(y);
      host_->frame();
    }
  };
  fall();
  const auto fallen = renderer.rasterizations();
  EXPECT_GT(fallen, made);
  fall();
  EXPECT_EQ(renderer.rasterizations(), fallen);
  box->setX(10);
  box->setY(20);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterizations(), fallen);  // the raster of the drawing at rest
}

// Where a drawing comes to rest, after whatever places and scales it has passed through,
// it looks exactly as one drawn there from the start: pixel for pixel the same frame.
struct Place {
  double x, y, scaleX, scaleY;
};
struct RestCase {
  const char* name;
  std::vector<Place> path;  // drawn at each in turn; it rests at the last
  bool twoShapes = false;   // a drawing of two shapes in two colours, else of one
};
void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class DrawingComingToRest : public RendererTest, public ::testing::WithParamInterface<RestCase> {
 protected:
  // The frame with the drawing taken along `path`, one frame at each place.
  Pixels drawnAlong(const std::vector<Place>& path, bool twoShapes) {
    TearDown();
    SetUp();
    start(96, 80);
    addPicture(busyPicture(96, 80, 1), 0, 0);
    auto box = addRoundRect(path[0].x, path[0].y, 30, 24, 10, 0x20C040, 0.9);
    if (twoShapes) {
      box->graphics().beginFill(0xC02040, 0.7);
      box->graphics().drawRoundRect(5, 4, 12, 10, 4, 4);
    }
    for (const Place& p : path) {
      box->setX(p.x);
      box->setY(p.y);
      box->setScaleX(p.scaleX);
      box->setScaleY(p.scaleY);
      host_->frame();
    }
    return host_->frame();
  }
};

TEST_P(DrawingComingToRest, EndsAsIfDrawnThereFromTheStart) {
  const RestCase& c = GetParam();
  const Pixels moved = drawnAlong(c.path, c.twoShapes);
  const Pixels fresh = drawnAlong({c.path.back()}, c.twoShapes);
  ASSERT_EQ(moved.size(), fresh.size());
  int differ = 0;
  for (std::size_t i = 0; i < moved.size(); ++i) differ += moved[i] != fresh[i];
  EXPECT_EQ(differ, 0) << "pixels unlike those of a drawing made at the last place";
}

std::vector<Place> fallOf(double x, double from, double to, double step) {
  std::vector<Place> path;
  for (double y = from; y < to; y += step) path.push_back({x, y, 1, 1});
  path.push_back({x, to, 1, 1});
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Rests, DrawingComingToRest,
    ::testing::Values(
        RestCase{"WholeToHalf", {{10, 12, 1, 1}, {10.5, 12, 1, 1}}},
        RestCase{"HalfToWhole", {{10.5, 12, 1, 1}, {10, 12, 1, 1}}},
        RestCase{"QuarterSteps", {{10, 12, 1, 1}, {10, 12.25, 1, 1}, {10, 12.5, 1, 1}, {10, 12.75, 1, 1}}},
        RestCase{"BothAxes", {{10.25, 12.5, 1, 1}, {11.75, 13.125, 1, 1}}},
        RestCase{"WholePixelsAwayAtTheSameFraction", {{10.5, 12.25, 1, 1}, {40.5, 30.25, 1, 1}}},
        RestCase{"NearlyWhole", {{10, 12, 1, 1}, {10.999, 12.002, 1, 1}}},
        RestCase{"FallEndingBetweenPixels", fallOf(20, 2, 31.6, 0.37)},
        RestCase{"FallEndingOnAPixel", fallOf(20.5, 2, 31, 0.37)},
        RestCase{"Growing", {{10, 12, 1, 1}, {10, 12, 1.5, 1.5}}},
        RestCase{"ShrinkingBetweenPixels", {{10.3, 12, 2, 2}, {10.6, 12.4, 1, 1}}},
        RestCase{"StretchedOneWay", {{10, 12, 1, 1}, {10.5, 12, 1.25, 1}}},
        RestCase{"Mirrored", {{60.5, 12, -1, 1}, {60.25, 12, -1, 1}}},
        RestCase{"MirroredBack", {{60.5, 12, -1, 1}, {20.5, 12, 1, 1}}},
        RestCase{"TwoShapesWholeToHalf", {{10, 12, 1, 1}, {10.5, 12, 1, 1}}, true},
        RestCase{"TwoShapesFallEndingBetweenPixels", fallOf(20, 2, 31.6, 0.37), true},
        RestCase{"TwoShapesGrowing", {{10.25, 12, 1, 1}, {10.25, 12, 1.5, 1.25}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// However many places, scales and shapes drawings have had, what is kept never holds more
// than the budget besides what the frame shows; under that pressure what was drawn last
// stays longest, and what every frame draws is never made again.
TEST_F(RendererTest, WhatIsKeptStaysWithinTheBudget) {
  start(96, 80);
  auto box = addRoundRect(10, 10, 30, 30, 10, 0x20C040, 0.9);
  auto steady = addRoundRect(50.5, 10.25, 30, 30, 10, 0xC04020, 0.9);
  // A raster of an eighth of the budget or more.
  const double side = std::ceil(std::sqrt(Compositor::kCacheBudget / 4.0 / 8));
  auto big = addRoundRect(0, 0, side, side, 40, 0x2040C0, 0.5);
  host_->frame();
  Compositor& renderer = host_->renderer();
  const auto first = renderer.rasterizations();
  constexpr std::size_t kOneFrame = Compositor::kCacheBudget / 4;  // what any frame here draws from
  std::size_t most = 0, least = SIZE_MAX;  // least: once the budget has been pressed
  int frames = 0;
  for (int i = 1; i <= 300; ++i) {
    box->graphics().clear();
    box->graphics().beginFill(0x20C040, 0.9);
    box->graphics().drawRoundRect(0, 0, 30, 30, 10, 10);
    box->setX(10 + i / 64.0);
    box->setScaleY(1 + (i % 7) / 10.0);
    big->setScaleX(1 + i / 1000.0);
    host_->frame();
    ++frames;
    if (most > Compositor::kCacheBudget / 2) least = std::min(least, renderer.cachedBytes());
    most = std::max(most, renderer.cachedBytes());
    ASSERT_LE(renderer.cachedBytes(), Compositor::kCacheBudget + kOneFrame) << "frame " << i;
  }
  EXPECT_GT(most, Compositor::kCacheBudget / 2) << "the budget was never pressed";
  // What goes under pressure is only what was drawn longest ago: what is left is never
  // far below the budget.
  EXPECT_GT(least, Compositor::kCacheBudget / 4);
  // Each frame made two rasters (the box's and the big one's); the steady one none.
  EXPECT_EQ(renderer.rasterizations(), first + 2u * frames);
  // The big drawing's raster of some frames back is still there; its first one is not.
  const auto now = renderer.rasterizations();
  big->setScaleX(1 + 298 / 1000.0);
  host_->frame();
  EXPECT_EQ(renderer.rasterizations(), now);
  big->setScaleX(1 + 1 / 1000.0);
  host_->frame();
  EXPECT_EQ(renderer.rasterizations(), now + 1);
  // And what is shown now is drawn right.
  box->setScaleY(1);
  big->setScaleX(1);
  EXPECT_TRUE(frameMatches());
  // Even a drawing whose raster alone is larger than the budget is kept while each frame
  // draws it.
  big->graphics().clear();
  big->graphics().beginFill(0x2040C0, 0.5);
  big->graphics().drawRoundRect(0, 0, 1.2 * side * std::sqrt(8), 1.2 * side * std::sqrt(8), 40, 40);
  host_->frame();
  const auto huge = renderer.rasterizations();
  for (int i = 1; i <= 3; ++i) {
    steady->setX(50.5 - i);
    host_->frame();
  }
  EXPECT_GT(renderer.cachedBytes(), Compositor::kCacheBudget);
  EXPECT_EQ(renderer.rasterizations(), huge);
}

// Rasters, picture wrappers and fills let go while a frame is queued (clearCache() from
// within it) go only once the frame is made: it draws from them. A frame that drew from
// freed memory would be caught by the sanitizers, and without them by the large raster's
// pixels, which the allocator gives back to the system when they are freed.
class ClearingMidFrame : public fw::Renderer {
 public:
  explicit ClearingMidFrame(Compositor& to) : to_(to) {}
  void beginFrame(std::uint32_t background) override { to_.beginFrame(background); }
  void drawGraphics(const fw::Graphics& g, const fw::Transform& t, double alpha) override {
    to_.drawGraphics(g, t, alpha);
    to_.clearCache();
  }
  void drawBitmap(const fw::BitmapData& data, const fw::Transform& t, double alpha, bool smoothing,
                  fw::PixelSnapping snapping) override {
    to_.drawBitmap(data, t, alpha, smoothing, snapping);
    to_.clearCache();
  }
  void endFrame() override { to_.endFrame(); }

 private:
  Compositor& to_;
};

TEST_F(RendererTest, ClearingTheCacheWithinAFrameTakesEffectAtItsEnd) {
  start(160, 120);
  addPicture(busyPicture(160, 120, 1), 0, 0);
  addPicture(mixedPicture(2), 10.5, 5, 0.6);
  addRoundRect(-20.5, -10.25, 400, 300, 40, 0x2040C0, 0.5, 0.8);  // 470 KB of raster
  addRoundRect(30.25, 40, 30, 30, 10, 0xC04020, 0.9);
  addRect(60, 60, 40, 30, 0xFFFFFF, 0.7, 0.5);
  const Composite exact = composite();

  Compositor own;
  std::vector<std::uint32_t> pixels(160 * 120);
  ASSERT_TRUE(own.setTarget({pixels.data(), 160, 120, 160 * 4, PIXMAN_x8r8g8b8}));
  ClearingMidFrame clearing(own);
  for (int frame = 0; frame < 2; ++frame) {
    host_->stage()->render(clearing);
    for (auto& p : pixels) p |= 0xFF000000u;
    EXPECT_TRUE(exact.check(pixels)) << "frame " << frame;
    EXPECT_EQ(own.rasterCount(), 0u);
    EXPECT_EQ(own.pictureCount(), 0u);
    EXPECT_EQ(own.cachedBytes(), 0u);
  }
  // Outside a frame it takes effect at once.
  host_->stage()->render(own);
  EXPECT_EQ(own.rasterCount(), 2u);
  own.clearCache();
  EXPECT_EQ(own.rasterCount(), 0u);
  EXPECT_EQ(own.cachedBytes(), 0u);
}

// A drawing or picture long out of sight gives back what was kept for it, and is drawn
// as before on return.
TEST_F(RendererTest, WhatIsLongOutOfSightIsDroppedAndMadeAgain) {
  start(64, 48);
  auto ticker = addPicture(busyPicture(8, 8, 1), 0, 0);
  auto box = addRoundRect(20, 10, 30, 30, 10, 0x20C040, 0.8);
  auto shown = addPicture(mixedPicture(2), 30, 5, 0.5);
  addRoundRect(10, 20, 30, 20, 10, 0xC04020, 0.8);  // in sight throughout
  ASSERT_TRUE(frameMatches());
  Compositor& renderer = host_->renderer();
  ASSERT_EQ(renderer.pictureCount(), 2u);
  box->setVisible(false);
  shown->setVisible(false);
  for (int i = 0; i < 600; ++i) {
    ticker->setX(i % 2);
    host_->advance(20);
  }
  EXPECT_EQ(renderer.rasterCount(), 1u);
  EXPECT_EQ(renderer.pictureCount(), 1u);
  box->setVisible(true);
  shown->setVisible(true);
  EXPECT_TRUE(frameMatches());
  EXPECT_EQ(renderer.rasterCount(), 2u);
}

}  // namespace

