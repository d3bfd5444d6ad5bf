// The game's frames where blending decides the look, headless, against the exact
// composite worked out here in floating point: from the pictures' own colours (straight
// alpha, read from the files with libpng), the fills' colours and opacities as the game
// sets them, and cairo's coverage of the cubes' rounded squares. Every pixel checked must
// be within 2 per channel: the cubes' 0.9 fill under their overlay picture, the menu's
// 0.7 veil beyond the pictures and over the background picture, the menu panel in the
// middle of its fade, and the score's label and digits.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/Main.h"
#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "framework/Lib.h"
#include "support/BoardPattern.h"
#include "support/PictureFile.h"
#include "support/Smoothed.h"
#include "support/TestApp.h"
#include "ui/Button.h"
#include "ui/Game.h"
#include "ui/Menu.h"

namespace {

constexpr int kHolderX = 70, kHolderY = 78, kSide = 46;
constexpr double kTolerance = 2;

using picturefile::Picture;

// A picture file's pixels (straight alpha), read by libpng apart from the game.
Picture readPicture(const std::string& path) {
  std::string why;
  Picture p = picturefile::read(path, &why);
  if (p.empty()) ADD_FAILURE() << "cannot read " << why;
  return p;
}

struct Rgb {
  double c[3];
};

int channel(std::uint32_t p, int i) { return static_cast<int>((p >> (16 - 8 * i)) & 0xFF); }

Rgb opaque(std::uint32_t p) { return Rgb{{double(channel(p, 0)), double(channel(p, 1)), double(channel(p, 2))}}; }

// `colour` (0xRRGGBB) at opacity `a` over `below`.
Rgb blend(const Rgb& below, std::uint32_t colour, double a) {
  Rgb out;
  for (int i = 0; i < 3; ++i) out.c[i] = channel(colour, i) * a + below.c[i] * (1 - a);
  return out;
}

// A straight-alpha picture pixel at opacity `opacity` over `below`.
Rgb over(const Rgb& below, std::uint32_t straight, double opacity) {
  return blend(below, straight, (straight >> 24) / 255.0 * opacity);
}

// A premultiplied colour at opacity `opacity` over `below`.
Rgb over(const Rgb& below, const smoothed::Colour& c, double opacity) {
  const double keep = 1 - c.a / 255 * opacity;
  return Rgb{{c.r * opacity + below.c[0] * keep, c.g * opacity + below.c[1] * keep, c.b * opacity + below.c[2] * keep}};
}

// How much of each pixel of a `side` square a rounded square with corners of `radius`
// covers, as cairo rasterizes it.
std::vector<double> roundedSquareCoverage(int side, double radius) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
  cairo_t* cr = cairo_create(s);
  cairo_new_sub_path(cr);
  cairo_arc(cr, side - radius, radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, side - radius, side - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, radius, side - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, radius, radius, radius, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  std::vector<double> coverage;
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) coverage.push_back(data[y * cairo_image_surface_get_stride(s) + x] / 255.0);
  cairo_surface_destroy(s);
  return coverage;
}

// Collects the pixels of a frame that are further than kTolerance from their composite.
class Comparison {
 public:
  Comparison(const std::vector<std::uint32_t>& frame, int width) : frame_(frame), width_(width) {}
  void expect(int x, int y, const Rgb& want) {
    ++checked_;
    const std::uint32_t got = frame_[static_cast<std::size_t>(y) * width_ + x];
    bool off = false;
    for (int i = 0; i < 3; ++i) off |= std::abs(channel(got, i) - want.c[i]) > kTolerance;
    if (off && ++bad_ <= 4)
      first_ << " (" << x << ", " << y << ") is (" << channel(got, 0) << ", " << channel(got, 1) << ", "
             << channel(got, 2) << ") for (" << want.c[0] << ", " << want.c[1] << ", " << want.c[2] << ");";
  }
  ::testing::AssertionResult result() const {
    if (checked_ == 0) return ::testing::AssertionFailure() << "no pixel checked";
    if (bad_ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad_ << " of " << checked_ << " pixels off:" << first_.str();
  }

 private:
  const std::vector<std::uint32_t>& frame_;
  int width_;
  long checked_ = 0, bad_ = 0;
  std::ostringstream first_;
};

class LookTest : public ::testing::Test {
 protected:
  platform::HeadlessHost& host() { return app_.host(); }
  Game& game() {
    return *std::dynamic_pointer_cast<Game>(Main::stage->getChildAt(Main::stage->numChildren() - 1));
  }
  void startGame() {
    host().click(300, 395);
    host().advance(1000);
  }
  void clickCorner() { host().click(575, 775); }

  // The background picture, as the stage shows it: centred, 10 pixels left of the stage.
  Rgb background(int x, int y) const { return opaque(background_.at(x + 10, y)); }

  // The menu's panel picture, as the stage shows it: scaled to the stage's height and
  // centred, smoothed.
  smoothed::Colour shownPanel(int x, int y) const {
    const double scale = 800.0 / panel_.height;
    auto premultiplied = [&](int u, int v) {
      const std::uint32_t p = panel_.at(u, v);
      const double a = (p >> 24) / 255.0;
      std::uint32_t out = p & 0xFF000000u;
      for (int i = 0; i < 3; ++i) out |= static_cast<std::uint32_t>(std::lround(channel(p, i) * a)) << (16 - 8 * i);
      return out;
    };
    return smoothed::sample(premultiplied, panel_.width, panel_.height, scale, std::round((600 - panel_.width * scale) / 2), 0, x, y);
  }

  // Where only the background picture, the veil and the panel picture lie: the stage's
  // left margin beside the board, and its foot below the board, left of the corner
  // button; not where the panel's buttons lie over its picture.
  template <typename Visit>
  void besideTheBoard(Visit visit) {
    const fw::Sprite& panel = *game().menu->menuItems;
    auto onAButton = [&](int x, int y) {
      for (const auto& item : panel.children()) {
        if (!std::dynamic_pointer_cast<Button>(item)) continue;
        const double left = panel.x() + item->x() * panel.scaleX(), top = panel.y() + item->y() * panel.scaleY();
        const double width = item->width() * panel.scaleX(), height = item->height() * panel.scaleY();
        if (x >= left - 1 && x < left + width + 1 && y >= top - 1 && y < top + height + 1)
          return true;
      }
      return false;
    };
    auto maybe = [&](int x, int y) {
      if (!onAButton(x, y)) visit(x, y);
    };
    for (int y = 0; y < 800; ++y)
      for (int x = 0; x < 60; ++x) maybe(x, y);
    for (int y = 730; y < 800; ++y)
      for (int x = 60; x < 550; ++x) maybe(x, y);
  }

  TestApp app_;
  Picture background_ = readPicture("assets/background.png");
  Picture cube_ = readPicture("assets/cube.png");
  Picture panel_ = readPicture("assets/menuItem.png");
};

TEST_F(LookTest, CubesAreTheirColourAtNinetyPercentUnderTheirOverlay) {
  startGame();
  pattern::paintWithoutGroups();  // every colour, in every row and column
  const std::vector<std::uint32_t> frame = host().frame();
  ASSERT_EQ(cube_.width, kSide);
  ASSERT_EQ(pattern::cubeAt(0, 0)->w, kSide);
  // The corner ellipse's full size is the cube's rc: a circle of half that.
  const std::vector<double> coverage = roundedSquareCoverage(kSide, pattern::cubeAt(0, 0)->rc / 2.0);
  Comparison compare(frame, 600);
  for (int row = 0; row < CubeBuilder::ROWS; ++row)
    for (int column = 0; column < 10; ++column) {
      const auto colour = static_cast<std::uint32_t>(pattern::cubeAt(row, column)->groupId);
      for (int v = 0; v < kSide; ++v)
        for (int u = 0; u < kSide; ++u) {
          const int x = kHolderX + column * kSide + u, y = kHolderY + row * kSide + v;
          const Rgb filled = blend(background(x, y), colour, 0.9 * coverage[static_cast<std::size_t>(v) * kSide + u]);
          compare.expect(x, y, over(filled, cube_.at(u, v), 1));
        }
    }
  EXPECT_TRUE(compare.result());
}

// Beyond the pictures the veil lies over the stage's white, where white at any opacity,
// or no veil at all, looks the same: a dark floor under every layer shows it there, and
// where it ends.
TEST_F(LookTest, VeilIsSeventyPercentWhiteBeyondThePicturesAndOverThem) {
  constexpr std::uint32_t kFloor = 0x405060;
  auto floor = std::make_shared<fw::Sprite>();
  floor->graphics().beginFill(kFloor, 1);
  floor->graphics().drawRect(0, 0, 800, 1000);
  floor->graphics().endFill();
  fw::Lib::current()->addChild(floor);  // the root clip lies under the game's layers
  startGame();
  host().resize(800, 1000);
  clickCorner();
  host().advance(1000);
  ASSERT_EQ(game().menu->bg->alpha(), 1);
  const std::vector<std::uint32_t> frame = host().frame();

  // Where the background and the panel pictures end (610 by 800 for the game's), and the
  // veil 100 pixels beyond the recorded stage, at 700 by 900.
  const fw::Sprite& back = *game().background;
  const fw::Sprite& panel = *game().menu->menuItems;
  const int right = static_cast<int>(std::ceil(std::max(back.x() + back.width(), panel.x() + panel.width())));
  const int bottom = static_cast<int>(std::ceil(std::max(back.y() + back.height(), panel.y() + panel.height())));
  ASSERT_LT(right, 700);
  ASSERT_LT(bottom, 900);
  Comparison beyond(frame, 800);
  const Rgb dark = opaque(kFloor);
  for (int y = 0; y < 1000; ++y)
    for (int x = y < bottom ? right : 0; x < 800; ++x)
      beyond.expect(x, y, x < 700 && y < 900 ? blend(dark, 0xFFFFFF, 0.7) : dark);
  EXPECT_TRUE(beyond.result());

  Comparison overPicture(frame, 800);
  besideTheBoard([&](int x, int y) {
    overPicture.expect(x, y, over(blend(background(x, y), 0xFFFFFF, 0.7), shownPanel(x, y), 1));
  });
  EXPECT_TRUE(overPicture.result());
}

// Each digit of the score is its own file's picture at its natural size, in a row from the
// label's right edge, over the background: a digit drawn from another digit's file shows.
TEST_F(LookTest, ScoreIsTheLabelAndEachDigitsOwnPicture) {
  startGame();
  const Picture label = readPicture("assets/score.png");
  for (int points : {1234, 5678, 90}) {  // every digit once
    const std::string text = std::to_string(points);
    SCOPED_TRACE(text);
    game().setPoints(points);
    const std::vector<std::uint32_t> frame = host().frame();
    const int top = static_cast<int>(game().tf->y());
    int left = static_cast<int>(game().tf->x());
    Comparison compare(frame, 600);
    const auto expectPicture = [&](const Picture& p) {
      ASSERT_LE(left + p.width, 600) << "the score reaches beyond the stage";
      for (int v = 0; v < p.height; ++v)
        for (int u = 0; u < p.width; ++u)
          compare.expect(left + u, top + v, over(background(left + u, top + v), p.at(u, v), 1));
      left += p.width;
    };
    expectPicture(label);
    for (char digit : text) expectPicture(readPicture(std::string("assets/numbers/") + digit + ".png"));
    EXPECT_TRUE(compare.result());
  }
}

TEST_F(LookTest, PanelInTheMiddleOfItsFade) {
  startGame();
  clickCorner();
  host().advance(100);
  const double veil = game().menu->bg->alpha(), panel = game().menu->menuItems->alpha();
  ASSERT_GT(veil, 0.2);
  ASSERT_LT(veil, 0.8);
  const std::vector<std::uint32_t> frame = host().frame();
  Comparison compare(frame, 600);
  besideTheBoard([&](int x, int y) {
    // The panel lies in the veil: its opacity is the veil's times its own.
    compare.expect(x, y, over(blend(background(x, y), 0xFFFFFF, 0.7 * veil), shownPanel(x, y), veil * panel));
  });
  EXPECT_TRUE(compare.result());
}

}  // namespace
