// The game's own artwork as a player sees it, read from headless frames: every button
// lies whole inside the window and is drawn exactly where it reacts, its label centred
// on it; its highlight shows plainly and lights the plate rather than greying it; no
// gloss edge runs through a label; cubes fall into an open tray; a larger window shows
// no seam where the pictures end; the score's digits are spaced like the letters of its
// label, and the start screen's small print is readable.
//
// Thresholds leave room for a renderer that rounds a level or two differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Assets.h"
#include "app/Main.h"
#include "framework/BitmapData.h"
#include "support/TestApp.h"
#include "ui/Button.h"
#include "ui/Game.h"
#include "ui/GameOver.h"
#include "ui/ImageTextField.h"
#include "ui/Menu.h"

namespace {

constexpr int kW = 600, kH = 800;

int channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }
// The mean of the three channels, 0 to 255.
double level(std::uint32_t argb) {
  return (channel(argb, 16) + channel(argb, 8) + channel(argb, 0)) / 3.0;
}
double difference(std::uint32_t a, std::uint32_t b) {
  double d = 0;
  for (int shift : {16, 8, 0}) d += std::abs(channel(a, shift) - channel(b, shift));
  return d / 3;
}
// Relative luminance of an sRGB colour, as contrast ratios for text are defined.
double luminance(std::uint32_t argb) {
  auto linear = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(channel(argb, 16)) + 0.7152 * linear(channel(argb, 8)) +
         0.0722 * linear(channel(argb, 0));
}

// HSV saturation of a colour: how far it is from grey, 0 to 1.
double saturation(double r, double g, double b) {
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  return hi > 0 ? (hi - lo) / hi : 0;
}

// A frame of the 600 x 800 stage, or of a larger window.
struct Frame {
  std::vector<std::uint32_t> px;
  int w = kW, h = kH;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]; }
  static bool inside(int x, int y) { return x >= 0 && x < kW && y >= 0 && y < kH; }
};

// A rectangle on the stage, in stage pixels.
struct Box {
  double x0, y0, x1, y1;
};

// Where a button reacts on the stage: its 600 x 95 rectangle through its parents' places
// and scales.
Box stageBox(const fw::DisplayObject& button) {
  double x = 0, y = 0, w = button.width(), h = button.height();
  for (const fw::DisplayObject* o = &button; o; o = o->parent()) {
    x = o->x() + x * o->scaleX();
    y = o->y() + y * o->scaleY();
    if (o != &button) {
      w *= o->scaleX();
      h *= o->scaleY();
    }
  }
  return {x, y, x + w, y + h};
}

// One button on its screen: the frame with the pointer elsewhere and with it over the
// button, and where the button reacts.
struct ButtonShot {
  std::string name;
  Box box;
  Frame resting, highlighted;
};

class ArtworkTest : public ::testing::Test {
 protected:
  platform::HeadlessHost& host() { return app.host(); }
  Game& game() {
    return *std::dynamic_pointer_cast<Game>(Main::stage->getChildAt(Main::stage->numChildren() - 1));
  }
  Frame frame() { return {host().frame()}; }

  ButtonShot shoot(const std::string& name, const fw::Ptr<fw::DisplayObject>& button) {
    ButtonShot shot{name, stageBox(*button), {}, {}};
    host().move(300, 40);  // on no button of any screen
    host().advance(20);
    shot.resting = frame();
    const int cx = static_cast<int>((shot.box.x0 + std::min<double>(shot.box.x1, kW)) / 2);
    const int cy = static_cast<int>((shot.box.y0 + shot.box.y1) / 2);
    host().move(cx, cy);
    host().advance(20);
    EXPECT_DOUBLE_EQ(button->alpha(), 0.2) << name << ": the pointer at (" << cx << ", " << cy << ") is not over it";
    shot.highlighted = frame();
    return shot;
  }

  // Every button of the game, each on the screen where a player meets it.
  std::vector<ButtonShot> everyButton() {
    std::vector<ButtonShot> shots;
    shots.push_back(shoot("start", game().foreground->getChildAt(1)));
    host().click(300, 395);  // start
    host().advance(250);
    host().click(575, 775);  // the corner menu
    host().advance(250);
    shots.push_back(shoot("menu: new game", game().menu->menuItems->getChildAt(1)));
    shots.push_back(shoot("menu: close", game().menu->menuItems->getChildAt(2)));
    host().click(575, 775);
    host().advance(250);
    fw::Event over("game_over", true);
    game().gameSprite->dispatchEvent(over);
    host().advance(250);
    shots.push_back(shoot("game over: new game", game().gameOverSprite->menuItems->getChildAt(1)));
    return shots;
  }

  TestApp app;
};

// The label: the light ink well inside the dark plate, as a box in stage pixels.
Box labelInk(const Frame& f, const Box& b) {
  Box ink{1e9, 1e9, -1e9, -1e9};
  for (int y = static_cast<int>(b.y0) + 4; y < b.y1 - 4 && y < f.h; ++y)
    for (int x = static_cast<int>(b.x0) + 12; x < b.x1 - 12 && x < f.w; ++x)
      if (level(f.at(x, y)) > 200) {
        ink.x0 = std::min<double>(ink.x0, x);
        ink.y0 = std::min<double>(ink.y0, y);
        ink.x1 = std::max<double>(ink.x1, x + 1);
        ink.y1 = std::max<double>(ink.y1, y + 1);
      }
  return ink;
}

// --- the buttons ----------------------------------------------------------------------

TEST_F(ArtworkTest, EveryButtonsHighlightShowsPlainly) {
  for (const ButtonShot& s : everyButton()) {
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(std::ceil(s.box.y0)); y < s.box.y1 && y < kH; ++y)
      for (int x = static_cast<int>(std::ceil(s.box.x0)); x < s.box.x1 && x < kW; ++x, ++n)
        sum += difference(s.resting.at(x, y), s.highlighted.at(x, y));
    ASSERT_GT(n, 0) << s.name;
    EXPECT_GE(sum / n, 12) << s.name << ": resting and highlighted differ by " << sum / n
                           << " levels on average over the button";
  }
}

// Under the pointer the white film lifts the plate into a lighter tone of its own colour,
// not towards grey, and the white label still reads plainly on it. Measured on the plate
// beside the label, over the label's rows.
TEST_F(ArtworkTest, EveryHighlightLightsItsPlate) {
  for (const ButtonShot& s : everyButton()) {
    SCOPED_TRACE(s.name);
    const Box ink = labelInk(s.highlighted, s.box);
    ASSERT_LT(ink.x0, ink.x1) << "no label on the plate";
    double r = 0, g = 0, b = 0, lightest = 0, label = 0;
    int n = 0;
    for (int y = static_cast<int>(ink.y0); y < ink.y1; ++y) {
      for (int x = static_cast<int>(s.box.x0) + 12; x < s.box.x1 - 12 && x < kW; ++x) {
        const std::uint32_t px = s.highlighted.at(x, y);
        if (x >= ink.x0 && x < ink.x1) {
          label = std::max(label, luminance(px));
          continue;
        }
        if (x >= ink.x0 - 8 && x < ink.x1 + 8) continue;  // the letters' soft edges and shadow
        r += channel(px, 16), g += channel(px, 8), b += channel(px, 0), ++n;
        lightest = std::max(lightest, luminance(px));
      }
    }
    ASSERT_GT(n, 0);
    EXPECT_GE(saturation(r / n, g / n, b / n), 0.5)
        << "the lit plate is (" << std::lround(r / n) << ", " << std::lround(g / n) << ", " << std::lround(b / n) << ")";
    const double contrast = (label + 0.05) / (lightest + 0.05);
    EXPECT_GE(contrast, 4.5) << "the label's contrast on the lit plate is " << contrast << " : 1";
  }
}

// True when the point lies inside the button's outline: its rectangle with the corners
// of its highlight, quarter circles of radius 5 (the 10 x 10 corner ellipse it draws),
// scaled with the button.
bool insideOutline(const Box& b, double px, double py) {
  const double r = 5 * (b.x1 - b.x0) / 600;
  const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  const double hw = (b.x1 - b.x0) / 2, hh = (b.y1 - b.y0) / 2;
  const double ax = std::abs(px - cx), ay = std::abs(py - cy);
  if (ax > hw || ay > hh) return false;
  const double dx = std::max(ax - (hw - r), 0.0), dy = std::max(ay - (hh - r), 0.0);
  return dx * dx + dy * dy <= r * r;
}

// --- where the buttons lie ---------------------------------------------------------------

// Each button reacts over its whole rectangle, so all of it lies inside the window, with
// room on every side for the plate's ends and shadow.
TEST_F(ArtworkTest, EveryButtonLiesWholeInsideTheWindow) {
  constexpr double kMargin = 4;
  const std::pair<const char*, fw::Ptr<fw::DisplayObject>> buttons[] = {
      {"start", game().foreground->getChildAt(1)},
      {"menu: new game", game().menu->menuItems->getChildAt(1)},
      {"menu: close", game().menu->menuItems->getChildAt(2)},
      {"game over: new game", game().gameOverSprite->menuItems->getChildAt(1)},
  };
  for (const auto& [name, button] : buttons) {
    SCOPED_TRACE(name);
    const Box box = stageBox(*button);
    EXPECT_GE(box.x0, kMargin);
    EXPECT_LE(box.x1, kW - kMargin);
    EXPECT_GE(box.y0, kMargin);
    EXPECT_LE(box.y1, kH - kMargin);
  }
}

// Walking across the button's outline, the plate under it (dark against its surround)
// begins where the outline does: along both ends, along the top and the bottom, and
// through each rounded corner.
TEST_F(ArtworkTest, EveryPlateIsDrawnToItsButtonsOutline) {
  struct Probe {
    const char* where;
    double fx, fy;  // the probe's start on the outline, as a fraction of the box
    int dx, dy;     // inwards
  };
  const Probe probes[] = {
      {"left", 0, 0.5, 1, 0},           {"right", 1, 0.5, -1, 0},
      {"top-left corner", 0, 0, 1, 1},  {"bottom-left corner", 0, 1, 1, -1},
      {"top-right corner", 1, 0, -1, 1}, {"bottom-right corner", 1, 1, -1, -1},
  };
  constexpr int kFrom = -2, kTo = 12;  // pixels outside and inside the outline
  for (const ButtonShot& s : everyButton()) {
    // The top and bottom edges near both ends of the button, and in its middle.
    const double left = s.box.x0 + 8, right = s.box.x1 - 8;
    std::vector<Probe> all(std::begin(probes), std::end(probes));
    for (double f : {0.0, 0.5, 1.0}) {
      const double fx = (left + f * (right - left) - s.box.x0) / (s.box.x1 - s.box.x0);
      all.push_back({"top", fx, 0, 0, 1});
      all.push_back({"bottom", fx, 1, 0, -1});
    }
    for (const Probe& p : all) {
      const double ox = s.box.x0 + p.fx * (s.box.x1 - s.box.x0);
      const double oy = s.box.y0 + p.fy * (s.box.y1 - s.box.y0);
      SCOPED_TRACE(s.name + ", " + p.where + " at x " + std::to_string(static_cast<int>(ox)));
      std::vector<double> plate;
      int outlineEdge = -1;
      for (int t = kFrom; t <= kTo; ++t) {
        const int x = static_cast<int>(std::floor(ox + t * p.dx));
        const int y = static_cast<int>(std::floor(oy + t * p.dy));
        ASSERT_TRUE(Frame::inside(x, y)) << "the button's outline runs past the window's edge";
        if (outlineEdge < 0 && insideOutline(s.box, x + 0.5, y + 0.5)) outlineEdge = t - kFrom;
        plate.push_back(level(s.resting.at(x, y)));
      }
      const double outside = plate.front(), inside = plate.back();
      ASSERT_GE(outside - inside, 60) << "no plate that stands out under the button";
      int plateEdge = -1;
      for (std::size_t i = 0; i < plate.size() && plateEdge < 0; ++i)
        if (plate[i] <= (outside + inside) / 2) plateEdge = static_cast<int>(i);
      EXPECT_LE(std::abs(plateEdge - outlineEdge), 1)
          << "the plate begins " << plateEdge + kFrom << " px and the button " << outlineEdge + kFrom
          << " px inside the outline";
    }
  }
}

TEST_F(ArtworkTest, EveryLabelIsCentredOnItsPlate) {
  for (const ButtonShot& s : everyButton()) {
    SCOPED_TRACE(s.name);
    const Box ink = labelInk(s.resting, s.box);
    ASSERT_LT(ink.x0, ink.x1) << "no label on the plate";
    EXPECT_NEAR((ink.x0 + ink.x1) / 2, (s.box.x0 + s.box.x1) / 2, 1.5) << "across";
    EXPECT_NEAR((ink.y0 + ink.y1) / 2, (s.box.y0 + s.box.y1) / 2, 2) << "down";
  }
}

// A gloss that ends in a hard line across a label shows as a step in the plate beside
// the letters; the plate must run smoothly over the label's height.
TEST_F(ArtworkTest, NoGlossEdgeCrossesALabel) {
  for (const ButtonShot& s : everyButton()) {
    SCOPED_TRACE(s.name);
    const int cx = static_cast<int>((s.box.x0 + std::min<double>(s.box.x1, kW)) / 2);
    // The label's rows: the light ink in the middle of the dark plate.
    int top = kH, bottom = 0;
    for (int y = static_cast<int>(s.box.y0) + 4; y < s.box.y1 - 4; ++y)
      for (int x = cx - 150; x < cx + 150; ++x)
        if (level(s.resting.at(x, y)) > 200) top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_LT(top, bottom) << "no label on the plate";
    // Beside the label, well clear of its letters and of the plate's ends.
    for (int x : {cx - 175, cx + 175}) {
      double worst = 0;
      for (int y = top - 2; y < bottom + 2; ++y)
        worst = std::max(worst, std::abs(level(s.resting.at(x, y + 1)) - level(s.resting.at(x, y))));
      EXPECT_LE(worst, 3) << "a step of " << worst << " levels beside the label at x " << x;
    }
  }
}

// --- the frame around the board -------------------------------------------------------

// Cubes that come back fall in from far above the board, over the columns: there, above
// the board, the background runs smoothly down to it, with no rule or rim for them to
// cross.
TEST_F(ArtworkTest, TheTrayIsOpenAboveTheColumns) {
  host().click(300, 395);  // start
  host().move(300, 760);
  host().advance(1000);
  const Frame f = frame();
  const auto& score = *game().tf;
  double worst = 0;
  int worstX = 0, worstY = 0;
  for (int x = 70; x < 530; ++x)
    for (int y = 0; y + 1 < 78; ++y) {
      if (x >= score.x() - 2 && x < score.x() + score.width() + 2 && y < score.y() + score.height() + 3) continue;
      const double step = std::abs(level(f.at(x, y + 1)) - level(f.at(x, y)));
      if (step > worst) worst = step, worstX = x, worstY = y;
    }
  EXPECT_LE(worst, 4) << "a step of " << worst << " levels at (" << worstX << ", " << worstY << ")";
}

// The step, in levels, between two lines of pixels: its mean and its largest.
struct Step {
  double mean = 0, largest = 0;
};
Step stepAcross(const Frame& f, int x0, int y0, int x1, int y1, int dx, int dy, int n) {
  Step s;
  for (int i = 0; i < n; ++i) {
    const double d = std::abs(level(f.at(x0 + i * dx, y0 + i * dy)) - level(f.at(x1 + i * dx, y1 + i * dy)));
    s.mean += d / n;
    s.largest = std::max(s.largest, d);
  }
  return s;
}

// A larger window shows the stage's white beyond the pictures: their right and bottom
// edges fade into it, on every screen, with no seam: no step on average, and no line
// (a rule, a card's border, a shadow) that ends square at the edge.
TEST_F(ArtworkTest, PicturesBlendIntoTheStageInALargerWindow) {
  constexpr int kBigW = 900, kBigH = 900;
  host().resize(kBigW, kBigH);
  host().move(850, 850);
  host().advance(50);
  auto shotOf = [&](const std::string& name) {
    SCOPED_TRACE(name);
    const Frame f{host().frame(), kBigW, kBigH};
    // Where the pictures end: the screen's own picture, its layer's first child.
    const auto& layer = game().foreground->visible() ? *game().foreground : *game().background;
    const auto& picture = *layer.getChildAt(0);
    const int edge = static_cast<int>(std::lround(layer.x() + picture.width() * layer.scaleX()));
    EXPECT_GT(edge, kW) << "nothing of the pictures lies past the stage";
    const int bottom = static_cast<int>(std::lround(layer.y() + picture.height() * layer.scaleY()));
    EXPECT_EQ(bottom, kH);
    const Step right = stepAcross(f, edge - 1, 0, edge, 0, 0, 1, kH);
    const Step below = stepAcross(f, 0, bottom - 1, 0, bottom, 1, 0, edge);
    EXPECT_LE(right.mean, 6) << "across the right edge at x " << edge;
    EXPECT_LE(below.mean, 6) << "across the bottom edge at y " << bottom;
    EXPECT_LE(right.largest, 12) << "across the right edge at x " << edge;
    EXPECT_LE(below.largest, 12) << "across the bottom edge at y " << bottom;
    return f;
  };
  shotOf("start screen");
  host().click(300, 395);
  host().advance(1000);
  const Frame playing = shotOf("playing");
  host().click(575, 775);
  host().advance(1000);
  shotOf("open menu");
  host().click(575, 775);
  host().advance(1000);
  fw::Event over("game_over", true);
  game().gameSprite->dispatchEvent(over);
  host().advance(1000);
  shotOf("game over");

  // The header's rule reaches into what only the wider window shows, fading with the
  // rest: the darkest row under the score's strip, near the left edge.
  int rule = 20;
  for (int y = 20; y < 60; ++y)
    if (level(playing.at(20, y)) < level(playing.at(20, rule))) rule = y;
  ASSERT_GE(level(playing.at(20, rule - 3)) - level(playing.at(20, rule)), 6) << "no rule at the left edge";
  for (int x = kW; x < kW + 5; ++x)
    EXPECT_GE(level(playing.at(x, rule - 3)) - level(playing.at(x, rule)), 3) << "the rule stops before x " << x;
}

// --- the score ------------------------------------------------------------------------

// The columns of a row of glyphs on a white ground that hold ink, as runs [begin, end).
std::vector<std::pair<int, int>> inkRuns(const Frame& f, int x0, int x1, int y0, int y1) {
  std::vector<std::pair<int, int>> runs;
  bool inRun = false;
  for (int x = x0; x < x1; ++x) {
    bool ink = false;
    for (int y = y0; y < y1; ++y) ink = ink || level(f.at(x, y)) < 128;
    if (ink && !inRun) runs.push_back({x, x});
    if (ink) runs.back().second = x + 1;
    inRun = ink;
  }
  return runs;
}

TEST_F(ArtworkTest, ScoreDigitsAreSpacedLikeTheLabelsLetters) {
  // The display on a white ground of its own, above everything.
  auto ground = std::make_shared<fw::Sprite>();
  ground->graphics().beginFill(0xFFFFFF, 1);
  ground->graphics().drawRect(0, 0, kW, kH);
  ground->graphics().endFill();
  Main::stage->addChild(ground);
  auto field = std::make_shared<ImageTextField>();
  field->setX(10);
  field->setY(400);
  Main::stage->addChild(field);

  const std::string texts[] = {"1234567890", "1100", "4747"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    field->setText(text);
    const Frame f = frame();
    const int labelEnd = 10 + static_cast<int>(field->numberSprite->x());
    const auto letters = inkRuns(f, 10, labelEnd, 400, 424);
    const auto digits = inkRuns(f, labelEnd, 10 + static_cast<int>(field->width()), 400, 424);
    ASSERT_EQ(letters.size(), 5u) << "SCORE reads as five letters";
    ASSERT_EQ(digits.size(), text.size()) << "every digit stands apart";
    int widest = 0, narrowest = 1 << 20;
    for (std::size_t i = 1; i < letters.size(); ++i) {
      widest = std::max(widest, letters[i].first - letters[i - 1].second);
      narrowest = std::min(narrowest, letters[i].first - letters[i - 1].second);
    }
    for (std::size_t i = 1; i < digits.size(); ++i) {
      const int gap = digits[i].first - digits[i - 1].second;
      EXPECT_GE(gap, narrowest) << "digits " << i - 1 << " and " << i;
      EXPECT_LE(gap, widest + 1) << "digits " << i - 1 << " and " << i << ": the letters are " << narrowest
                                 << " to " << widest << " px apart";
    }
    // The word and the number read as two: more room between them than between letters.
    EXPECT_GT(digits.front().first - letters.back().second, widest);
  }
}

TEST_F(ArtworkTest, LabelAndFourDigitsFitTheScoresRoom) {
  int widest = 0;
  for (int d = 0; d <= 9; ++d) {
    auto digit = Assets::getBitmapData("assets/numbers/" + std::to_string(d) + ".png");
    ASSERT_NE(digit, nullptr);
    widest = std::max(widest, digit->width());
  }
  auto label = Assets::getBitmapData("assets/score.png");
  ASSERT_NE(label, nullptr);
  EXPECT_LE(label->width() + 4 * widest, 120);
}

// --- the start screen -----------------------------------------------------------------

TEST_F(ArtworkTest, StartScreenSubtitleIsReadable) {
  host().move(300, 700);
  const Frame f = frame();
  // The line under the title: its darkest pixel against the ground most of the box shows.
  std::vector<double> ground;
  double ink = 1;
  for (int y = 248; y < 278; ++y)
    for (int x = 180; x < 420; ++x) {
      const double l = luminance(f.at(x, y));
      ground.push_back(l);
      ink = std::min(ink, l);
    }
  std::nth_element(ground.begin(), ground.begin() + ground.size() / 2, ground.end());
  const double median = ground[ground.size() / 2];
  const double contrast = (median + 0.05) / (ink + 0.05);
  EXPECT_GE(contrast, 4.5) << "the subtitle's contrast is " << contrast << " : 1";
  EXPECT_GT(median - ink, 0.3) << "no text found under the title";
}

}  // namespace
