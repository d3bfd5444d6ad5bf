// Scaling a sprite to a box by "letter", "zoom" and "fill", with the (2 - ratio) rule for
// a derived longer side.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "framework/DisplayObject.h"
#include "utils/Resizer.h"

namespace {

struct Case {
  double sw, sh;  // source
  double tw, th;  // box
  const char* mode;
  double w, h;    // expected result
};

// Integral expectations must come out exactly (up to rounding of the ratio); the others are
// given to two decimals.
void expectSize(double expected, double actual, const char* what, const Case& c) {
  const double tolerance = expected == std::round(expected) ? 1e-9 : 1e-2;
  EXPECT_NEAR(actual, expected, tolerance)
      << what << " of " << c.sw << "x" << c.sh << " into " << c.tw << "x" << c.th << " by \""
      << c.mode << "\"";
}

constexpr Case kCases[] = {
    // Into the window's 600 x 800.
    {640, 960, 600, 800, "letter", 533.33, 800},
    {640, 960, 600, 800, "zoom", 600, 800},
    {640, 960, 600, 800, "fill", 600, 800},
    {960, 640, 600, 800, "letter", 600, 400},
    {960, 640, 600, 800, "zoom", 1066.67, 800},
    {960, 640, 600, 800, "fill", 600, 800},
    {600, 800, 600, 800, "letter", 600, 800},
    {600, 800, 600, 800, "zoom", 600, 750},
    {600, 800, 600, 800, "fill", 600, 800},
    {500, 500, 600, 800, "letter", 600, 800},
    {500, 500, 600, 800, "zoom", 600, 800},
    {500, 500, 600, 800, "fill", 600, 800},
    {1200, 400, 600, 800, "letter", 600, 200},
    {1200, 400, 600, 800, "zoom", 1333.33, 800},
    {1200, 400, 600, 800, "fill", 600, 800},
    {300, 1200, 600, 800, "letter", 200, 800},
    {300, 1200, 600, 800, "zoom", 600, 1050},
    {300, 1200, 600, 800, "fill", 600, 800},
    // Into other boxes.
    {800, 700, 600, 400, "letter", 450, 400},
    {800, 700, 600, 400, "zoom", 600, 525},
    {640, 960, 600, 1000, "letter", 600, 800},
    {640, 960, 600, 1000, "zoom", 666.67, 1000},
    // "zoom" fixes one side but may leave the other short of the box.
    {1000, 500, 1000, 600, "zoom", 900, 600},
    // The game's own pictures, all 31 : 40, show at 620 x 800: the background at its
    // natural size, the start picture and the panels scaled alike on both axes.
    {620, 800, 600, 800, "zoom", 620, 800},
    {713, 920, 600, 800, "zoom", 620, 800},
    // Width 0: ratio 0.
    {0, 100, 600, 800, "letter", 0, 800},
    {0, 100, 600, 800, "zoom", 600, 1200},
    // Nothing to scale from: no size at all, except where the box is taken whatever the
    // source.
    {0, 0, 600, 800, "letter", 0, 0},
    {0, 0, 600, 800, "zoom", 0, 0},
    {0, 0, 600, 800, "fill", 600, 800},
};

TEST(ResizerTest, CalculateResizeGivesTheWorkedSizes) {
  for (const Case& c : kCases) {
    Resizer::Size s = Resizer::calculateResize(c.sw, c.sh, c.tw, c.th, std::string(c.mode));
    expectSize(c.w, s.width, "width", c);
    expectSize(c.h, s.height, "height", c);
  }
}

// Only the exact texts "fill" and "zoom" select those modes; anything else, and no mode at
// all, is the letter fit.
TEST(ResizerTest, UnknownAndMissingModesFallBackToLetter) {
  const std::optional<std::string> modes[] = {std::nullopt, std::string("letter"),
                                              std::string("Zoom"), std::string("ZOOM"),
                                              std::string("Fill"), std::string(""),
                                              std::string("zoom "), std::string("stretch")};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode ? "\"" + *mode + "\"" : std::string("no mode"));
    Resizer::Size landscape = Resizer::calculateResize(960, 640, 600, 800, mode);
    EXPECT_NEAR(landscape.width, 600, 1e-9);
    EXPECT_NEAR(landscape.height, 400, 1e-9);
    Resizer::Size portrait = Resizer::calculateResize(640, 960, 600, 800, mode);
    EXPECT_NEAR(portrait.width, 533.33, 1e-2);
    EXPECT_NEAR(portrait.height, 800, 1e-9);
  }
  // The constants are the texts themselves.
  EXPECT_EQ(Resizer::MOD_LETTER, "letter");
  EXPECT_EQ(Resizer::MOD_ZOOM, "zoom");
  EXPECT_EQ(Resizer::MOD_FILL, "fill");
}

fw::Ptr<fw::Sprite> rectangle(double w, double h) {
  auto s = std::make_shared<fw::Sprite>();
  s->graphics().beginFill(0x336699, 1);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  return s;
}

TEST(ResizerTest, ResizeStartsFromTheDisplayedSizeAndKeepsThePosition) {
  auto picture = rectangle(640, 960);
  picture->setX(12);
  picture->setY(-7);

  auto same = Resizer::resize(picture, 600, 800, Resizer::MOD_ZOOM);
  EXPECT_EQ(same, picture);
  EXPECT_NEAR(picture->width(), 600, 1e-9);
  EXPECT_NEAR(picture->height(), 800, 1e-9);

  // The second zoom starts from 600 x 800, not from the drawing's 640 x 960.
  Resizer::resize(picture, 600, 800, "zoom");
  EXPECT_NEAR(picture->width(), 600, 1e-9);
  EXPECT_NEAR(picture->height(), 750, 1e-9);

  EXPECT_EQ(picture->x(), 12);
  EXPECT_EQ(picture->y(), -7);
}

TEST(ResizerTest, ResizeWithoutModeIsLetterAndAnEmptySpriteStaysUnscaled) {
  auto picture = rectangle(960, 640);
  Resizer::resize(picture, 600, 800);
  EXPECT_NEAR(picture->width(), 600, 1e-9);
  EXPECT_NEAR(picture->height(), 400, 1e-9);

  auto empty = std::make_shared<fw::Sprite>();
  for (const char* mode : {"letter", "zoom", "fill"}) {
    Resizer::resize(empty, 600, 800, mode);
    EXPECT_EQ(empty->scaleX(), 1) << mode;
    EXPECT_EQ(empty->scaleY(), 1) << mode;
    EXPECT_EQ(empty->width(), 0) << mode;
  }
}

}  // namespace
