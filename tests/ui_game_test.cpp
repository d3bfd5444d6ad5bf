// The game screen with the real board, started headless and played through the real
// input path: the start screen, the score, the corner menu, the game-over overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ApplicationMain.h"
#include "app/Assets.h"
#include "app/Main.h"
#include "app/Statics.h"
#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "framework/BitmapData.h"
#include "platform/HeadlessHost.h"
#include "support/BoardPattern.h"
#include "support/Curve.h"
#include "support/RecordingStrategy.h"
#include "support/Smoothed.h"
#include "support/TestApp.h"
#include "ui/Button.h"
#include "ui/Game.h"
#include "utils/RandomNumber.h"

namespace {

using pattern::cubeAt;
using pattern::paint;
using pattern::paintWithoutGroups;
using pattern::seedForThreeDifferentColours;

// On the 600 x 800 stage: 46-pixel cubes, 10 by 14, the holder at (70, 78).
constexpr int kSide = 46;
constexpr int kRows = 14;
constexpr int kHolderX = 70;
constexpr int kHolderY = 78;

// Where the game's pictures put their buttons on the stage.
constexpr int kStartX = 300, kStartY = 395;        // start button
constexpr int kCornerX = 575, kCornerY = 775;      // corner menu button
constexpr int kUpperX = 300, kUpperY = 336;        // menu: new game
constexpr int kLowerX = 300, kLowerY = 450;        // menu: close; overlay: new game

fw::Ptr<Game> theGame() {
  return std::dynamic_pointer_cast<Game>(Main::stage->getChildAt(Main::stage->numChildren() - 1));
}

// Stage point at the centre of the grid place (after the falls have settled).
int centreX(int column) { return kHolderX + column * kSide + kSide / 2; }
int centreY(int row) { return kHolderY + row * kSide + kSide / 2; }

std::vector<int> colours() {
  std::vector<int> out;
  for (const auto& cube : CubeBuilder::cubes) out.push_back(cube->groupId);
  return out;
}

int channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

class GameTest : public ::testing::Test {
 protected:
  platform::HeadlessHost& host() { return app.host(); }
  Game& game() { return *theGame(); }

  void startGame() {
    host().click(kStartX, kStartY);
    host().advance(250);
  }
  void clickCube(int row, int column) { host().click(centreX(column), centreY(row)); }
  // The stage pixels where the score display can stand (x 480 to 600, y 5 to 29).
  std::vector<std::uint32_t> scoreArea() {
    const std::vector<std::uint32_t> frame = host().frame();
    std::vector<std::uint32_t> out;
    for (int y = 5; y < 29; ++y)
      for (int x = 480; x < 600; ++x)
        out.push_back(frame[static_cast<std::size_t>(y) * 600 + static_cast<std::size_t>(x)]);
    return out;
  }
  static int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  void openMenu() {
    host().click(kCornerX, kCornerY);
    host().advance(250);
  }

  TestApp app;
};

// --- launch and the start screen ------------------------------------------------------

TEST_F(GameTest, LayersStackInOrderUnderTheStartScreen) {
  const auto& kids = Main::stage->children();
  auto indexOf = [&](const fw::Ptr<fw::DisplayObject>& o) {
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (kids[i] == o) return static_cast<int>(i);
    return -1;
  };
  const std::vector<fw::Ptr<fw::DisplayObject>> layers = {
      game().background, game().gameSprite,     game().tf,
      game().menu,       game().gameOverSprite, game().foreground};
  int last = -1;
  for (const auto& layer : layers) {
    int i = indexOf(layer);
    EXPECT_GT(i, last);
    last = i;
  }
  EXPECT_EQ(indexOf(theGame()), static_cast<int>(kids.size()) - 1);
  EXPECT_EQ(theGame()->numChildren(), 0);
  EXPECT_EQ(game().gameSprite, CubeBuilder::instance()->sprite);

  EXPECT_FALSE(game().background->visible());
  EXPECT_TRUE(game().foreground->visible());
  EXPECT_TRUE(game().gameOverSprite->bg->visible());
  EXPECT_FALSE(game().menu->bg->visible());
  EXPECT_EQ(game().points, 0);
  EXPECT_EQ(game().tf->x(), 520);
  EXPECT_EQ(game().tf->y(), 5);
}

TEST_F(GameTest, StartScreenCoversTheWholeStage) {
  // The start picture, a little wider than 3 : 4, is zoomed to the stage's height and
  // centred: it reaches past both sides and is all that shows, smoothed.
  auto picture = Assets::getBitmapData("assets/foreground.png");
  ASSERT_NE(picture, nullptr);
  const Game& g = game();
  const double scale = g.foreground->scaleX();
  EXPECT_DOUBLE_EQ(g.foreground->scaleY(), scale);
  EXPECT_DOUBLE_EQ(picture->height() * scale, 800);
  EXPECT_LE(g.foreground->x(), 0);
  EXPECT_GE(g.foreground->x() + picture->width() * scale, 600);
  // Where the start button lies over the picture, allow for its white veil.
  const auto& button = *g.foreground->getChildAt(1);
  const double bx = g.foreground->x() + button.x() * scale, by = button.y() * scale;
  const std::vector<std::uint32_t> frame = host().frame();
  auto texel = [&](int u, int v) { return picture->pixels()[static_cast<std::size_t>(v) * picture->width() + u]; };
  double worst = 0;
  for (int y = 0; y < 800; y += 7) {
    for (int x = 0; x < 600; x += 7) {
      bool underButton = y >= by - 1 && y < by + 95 * scale + 1 && x >= bx - 1 && x < bx + 600 * scale + 1;
      if (underButton) continue;
      const smoothed::Colour want =
          smoothed::sample(texel, picture->width(), picture->height(), scale, std::round(g.foreground->x()), 0, x, y);
      ASSERT_EQ(want.a, 255) << "the start picture must be opaque at " << x << "," << y;
      std::uint32_t got = frame[static_cast<std::size_t>(y) * 600 + static_cast<std::size_t>(x)];
      worst = std::max({worst, std::abs(channel(got, 16) - want.r), std::abs(channel(got, 8) - want.g),
                        std::abs(channel(got, 0) - want.b)});
    }
  }
  // Within 3 levels: across the title's sharp edges a texel's weight one 1/128 step off
  // moves the result by up to 2, and the filter's integer sums round down.
  EXPECT_LE(worst, 3);
}

TEST_F(GameTest, StartButtonStartsAGame) {
  const std::vector<int> before = colours();
  // The start picture itself takes clicks but does nothing: only its button does.
  for (int y : {100, 330, 460, 700}) host().click(kStartX, y);
  EXPECT_TRUE(game().foreground->visible());
  EXPECT_EQ(colours(), before);
  host().click(kStartX, kStartY);
  EXPECT_FALSE(game().foreground->visible());
  EXPECT_TRUE(game().background->visible());
  EXPECT_EQ(game().points, 0);
  EXPECT_NE(colours(), before);  // recoloured

  // The overlay that lay under the start screen fades out over 0.2 s.
  auto& over = *game().gameOverSprite;
  EXPECT_TRUE(over.bg->visible());
  host().advance(100);
  EXPECT_TRUE(over.bg->visible());
  EXPECT_GT(over.bg->alpha(), 0);
  EXPECT_LT(over.bg->alpha(), 1);
  host().advance(150);
  EXPECT_FALSE(over.bg->visible());
  EXPECT_FALSE(over.menuItems->visible());

  // Gone for good: a later new game leaves it hidden, and a click where the start
  // button was reaches the board.
  openMenu();
  host().click(kUpperX, kUpperY);
  host().advance(250);
  EXPECT_FALSE(game().foreground->visible());
  paintWithoutGroups();
  for (int c = 0; c < 3; ++c) paint(cubeAt(6, c), 0x123456);
  host().click(centreX(1), centreY(6));  // row 6 lies under the start button's place
  EXPECT_EQ(game().points, 3);
}

TEST_F(GameTest, BoardShowsEachCubesColourAfterStart) {
  startGame();
  const std::vector<std::uint32_t> frame = host().frame();
  auto nearestColour = [](std::uint32_t argb) {
    int best = 0;
    long bestDistance = -1;
    for (int colour : Cube::COLORS) {
      long d = 0;
      for (int shift : {16, 8, 0}) {
        long diff = channel(argb, shift) - channel(static_cast<std::uint32_t>(colour), shift);
        d += diff * diff;
      }
      if (bestDistance < 0 || d < bestDistance) best = colour, bestDistance = d;
    }
    return best;
  };
  std::set<int> seen;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < 10; ++c) {
      std::uint32_t p = frame[static_cast<std::size_t>(centreY(r)) * 600 +
                              static_cast<std::size_t>(centreX(c))];
      EXPECT_EQ(nearestColour(p), cubeAt(r, c)->groupId) << "cube at row " << r << ", column " << c;
      seen.insert(cubeAt(r, c)->groupId);
    }
  }
  EXPECT_EQ(seen.size(), 5u);
}

// --- the score ----------------------------------------------------------------------

TEST_F(GameTest, MovesOfThreeFourAndSevenShowFourteen) {
  startGame();
  paintWithoutGroups();
  // A group kept on the bottom row at the right, so the board is never left without one
  // (no game-over overlay comes up between the moves).
  for (int c = 7; c < 10; ++c) paint(cubeAt(13, c), 0x0A0A0A);
  const std::vector<std::uint32_t> zero = scoreArea();

  // 3: a row on the bottom.
  for (int c = 0; c < 3; ++c) paint(cubeAt(13, c), 0x010101);
  clickCube(13, 1);
  EXPECT_EQ(game().points, 3);
  EXPECT_EQ(game().tf->x(), 520);  // "3": 73 pixels wide
  host().advance(600);

  // 4: a column.
  for (int r = 10; r < 14; ++r) paint(cubeAt(r, 4), 0x020202);
  clickCube(12, 4);
  EXPECT_EQ(game().points, 7);
  host().advance(600);

  // 7: an L of a row of four and a column of three above its left end.
  for (int c = 0; c < 4; ++c) paint(cubeAt(13, c), 0x030303);
  for (int r = 10; r < 13; ++r) paint(cubeAt(r, 0), 0x030303);
  clickCube(11, 0);
  EXPECT_EQ(game().points, 14);
  host().advance(600);

  // The display: the label, then the pictures of 1 and 4; 84 pixels wide, so at 480.
  auto& digits = *game().tf->numberSprite;
  ASSERT_EQ(digits.numChildren(), 2);
  auto pictureOf = [&](int i) {
    return std::dynamic_pointer_cast<fw::Bitmap>(digits.getChildAt(i))->bitmapData();
  };
  EXPECT_EQ(pictureOf(0), Assets::getBitmapData("assets/numbers/1.png"));
  EXPECT_EQ(pictureOf(1), Assets::getBitmapData("assets/numbers/4.png"));
  EXPECT_EQ(game().tf->width(), 84);
  EXPECT_EQ(game().tf->x(), 480);
  EXPECT_FALSE(game().gameOverSprite->bg->visible());

  const std::vector<std::uint32_t> fourteen = scoreArea();
  EXPECT_GT(differing(zero, fourteen), 100);

  // A new game shows 0 again, back at 520, drawn as at the start.
  openMenu();
  host().click(kUpperX, kUpperY);
  EXPECT_EQ(game().points, 0);
  EXPECT_EQ(game().tf->x(), 520);
  host().advance(250);
  EXPECT_EQ(differing(zero, scoreArea()), 0);
}

// --- the corner menu in the game ------------------------------------------------------

TEST_F(GameTest, OpenMenuVeilTakesTheClicksOverTheBoard) {
  startGame();
  paintWithoutGroups();
  for (int c = 0; c < 3; ++c) paint(cubeAt(2, c), 0x123456);
  const std::vector<int> before = colours();
  openMenu();
  clickCube(2, 1);
  EXPECT_EQ(game().points, 0);
  EXPECT_EQ(colours(), before);

  host().click(kLowerX, kLowerY);  // the lower item closes the menu
  host().advance(250);
  EXPECT_FALSE(game().menu->bg->visible());
  EXPECT_EQ(game().points, 0);
  clickCube(2, 1);
  EXPECT_EQ(game().points, 3);
}

TEST_F(GameTest, UpperMenuItemStartsANewGameAndClosesTheMenu) {
  startGame();
  paintWithoutGroups();
  for (int c = 0; c < 3; ++c) paint(cubeAt(13, c), 0x123456);
  clickCube(13, 0);
  ASSERT_EQ(game().points, 3);
  host().advance(600);
  const std::vector<int> before = colours();

  openMenu();
  host().click(kUpperX, kUpperY);
  EXPECT_EQ(game().points, 0);
  EXPECT_NE(colours(), before);
  EXPECT_TRUE(game().background->visible());
  EXPECT_FALSE(game().foreground->visible());
  auto& menu = *game().menu;
  host().advance(100);
  EXPECT_TRUE(menu.bg->visible());  // closing with its fade
  EXPECT_LT(menu.bg->alpha(), 1);
  host().advance(150);
  EXPECT_FALSE(menu.bg->visible());
}

// Every new game closes the menu, open or not. The first one (the start button) fades the
// panel, at alpha 1 since it was made, to 0 unseen, so that the first opening of the menu
// fades the panel in together with its veil.
TEST_F(GameTest, FirstOpeningOfTheMenuFadesThePanelInWithItsVeil) {
  startGame();
  auto& menu = *game().menu;
  EXPECT_FALSE(menu.menuItems->visible());
  EXPECT_EQ(menu.menuItems->alpha(), 0);
  host().click(kCornerX, kCornerY);
  const double opened = host().now();
  for (double at : {50.0, 150.0}) {
    host().advance(opened + at - host().now());
    SCOPED_TRACE(testing::Message() << at << " ms after the click");
    EXPECT_TRUE(curve::onCubicCurve(menu.bg->alpha(), 0, 1, at, 200)) << "the veil";
    EXPECT_TRUE(curve::onCubicCurve(menu.menuItems->alpha(), 0, 1, at, 200)) << "the panel";
  }
}

// A new game recolours the board and looks for no group: only a move is followed by the
// end check.
TEST_F(GameTest, NewGamesRunNoSearch) {
  auto finder = RecordingStrategy::install();
  int newGames = 0;
  for (const fw::Ptr<fw::Sprite>& from : {fw::Ptr<fw::Sprite>(game().menu),
                                          fw::Ptr<fw::Sprite>(game().gameOverSprite)})
    from->addEventListener("new_game", [&](fw::Event&) { ++newGames; });

  startGame();
  openMenu();
  host().click(kUpperX, kUpperY);
  host().advance(250);
  fw::Event over("game_over", true);
  game().gameSprite->dispatchEvent(over);
  host().advance(250);
  host().click(kLowerX, kLowerY);
  ASSERT_EQ(newGames, 2);
  EXPECT_EQ(finder->searched, std::vector<int>{});

  host().advance(250);
  clickCube(5, 5);  // a move does search, through the finder recorded here
  EXPECT_FALSE(finder->searched.empty());
}

TEST_F(GameTest, OpenVeilShowsTheBoardThroughSeventyPercentWhite) {
  startGame();
  paint(cubeAt(0, 0), 0x0F0F0F);  // the darkest cube colour, above the panel's card
  const int x = centreX(0), y = centreY(0);
  const std::uint32_t cube = host().pixel(x, y);
  ASSERT_LT(channel(cube, 16), 60);  // the cube shows dark
  openMenu();
  const std::uint32_t veiled = host().pixel(x, y);
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(channel(veiled, shift), 0.7 * 255 + 0.3 * channel(cube, shift), 2);
}

// --- the game-over overlay in the game ------------------------------------------------

TEST_F(GameTest, GameOverOpensTheOverlayFromEveryState) {
  auto gameOver = [this] {
    fw::Event e("game_over", true);
    game().gameSprite->dispatchEvent(e);
  };
  auto newGameFromOverlay = [this] { host().click(kLowerX, kLowerY); };
  // Each row starts from a shown overlay and ends with it shown again.
  struct Row {
    const char* state;
    std::function<void()> enter;
    double lowest, highest;  // the veil's alpha just after "game_over"
  };
  const Row rows[] = {
      {"shown", [] {}, 1, 1},
      {"hidden", [&] { newGameFromOverlay(); host().advance(250); }, 0, 0},
      {"fading out", [&] { newGameFromOverlay(); host().advance(100); }, 0.01, 0.99},
      {"fading in",
       [&] {
         newGameFromOverlay();
         host().advance(250);
         gameOver();
         host().advance(100);
       },
       0.01, 0.99},
  };
  startGame();
  gameOver();
  host().advance(250);
  auto& over = *game().gameOverSprite;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    r.enter();
    gameOver();
    EXPECT_TRUE(over.bg->visible());  // shown at once, within the dispatch
    EXPECT_GE(over.bg->alpha(), r.lowest);
    EXPECT_LE(over.bg->alpha(), r.highest);
    host().advance(250);
    EXPECT_TRUE(over.bg->visible());
    EXPECT_TRUE(over.menuItems->visible());
    EXPECT_EQ(over.bg->alpha(), 1);
    EXPECT_EQ(over.menuItems->alpha(), 1);
  }
}

TEST_F(GameTest, OverlayButtonStartsOneNewGameAndTheVeilTakesEverythingElse) {
  startGame();
  paintWithoutGroups();
  for (int c = 0; c < 3; ++c) paint(cubeAt(13, c), 0x123456);
  clickCube(13, 0);
  host().advance(600);
  ASSERT_EQ(game().points, 3);
  // The menu is open under the overlay when the game ends.
  openMenu();
  for (int c = 0; c < 3; ++c) paint(cubeAt(2, c), 0x654321);
  fw::Event over("game_over", true);
  game().gameSprite->dispatchEvent(over);
  host().advance(250);

  int newGames = 0;
  game().gameOverSprite->addEventListener("new_game", [&](fw::Event&) { ++newGames; });
  const std::vector<int> before = colours();
  clickCube(2, 1);                  // a group under the veil
  host().click(kCornerX, kCornerY);  // the corner button lies under the overlay too
  host().click(300, 100);
  EXPECT_EQ(newGames, 0);
  EXPECT_EQ(game().points, 3);
  EXPECT_EQ(colours(), before);
  EXPECT_TRUE(game().menu->bg->visible());

  host().click(kLowerX, kLowerY);
  EXPECT_EQ(newGames, 1);
  EXPECT_EQ(game().points, 0);
  EXPECT_NE(colours(), before);
  host().advance(250);
  EXPECT_FALSE(game().gameOverSprite->bg->visible());
  EXPECT_FALSE(game().menu->bg->visible());  // closed along with the overlay
}

// --- a game-over still pending from the last game -------------------------------------

class PendingGameOverTest : public GameTest {
 protected:
  // Removes three cubes of the bottom row (from `column` on) from a board without groups,
  // with refills that cannot form a group either: the move leaves no group of three.
  void deadMove(int column) {
    for (int c = column; c < column + 3; ++c) paint(cubeAt(13, c), 0x123456);
    seedForThreeDifferentColours();
    const int points = game().points;
    clickCube(13, column + 1);
    ASSERT_EQ(game().points, points + 3);
    ASSERT_FALSE(CubeBuilder::_gameOverTimers.empty()) << "the move left a group of three";
  }
  bool overlayShown() { return game().gameOverSprite->bg->visible(); }
};

TEST_F(PendingGameOverTest, DeadMoveOpensTheOverlayAfterOneAndAHalfSeconds) {
  startGame();
  paintWithoutGroups();
  deadMove(0);
  host().advance(1400);
  EXPECT_FALSE(overlayShown());
  host().advance(200);
  EXPECT_TRUE(overlayShown());
}

TEST_F(PendingGameOverTest, NewGameFromTheMenuIsNotEndedByTheLastGamesTimer) {
  startGame();
  paintWithoutGroups();
  deadMove(0);
  host().advance(500);
  openMenu();
  host().click(kUpperX, kUpperY);
  host().advance(2000);
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(game().points, 0);
}

TEST_F(PendingGameOverTest, NewGameFromTheOverlayIsNotEndedByAnEarlierMovesTimer) {
  startGame();
  paintWithoutGroups();
  deadMove(0);
  host().advance(1000);
  deadMove(5);  // its timer runs out 1 s after the first one's
  host().advance(750);
  ASSERT_TRUE(overlayShown());
  host().click(kLowerX, kLowerY);
  host().advance(2000);
  EXPECT_FALSE(overlayShown());
}

// --- layout from the pictures' sizes --------------------------------------------------

// The application started like TestApp does, with some pictures of the asset table
// replaced first.
class PicturedApp {
 public:
  explicit PicturedApp(const std::function<void()>& replacePictures) {
    platform::HeadlessHost::resetFramework();
    initializeStatics();
    RandomSource::seed(20261216);
    host_ = std::make_unique<platform::HeadlessHost>();
    replacePictures();
    ApplicationMain::main();
  }
  ~PicturedApp() {
    initializeStatics();
    platform::HeadlessHost::resetFramework();
    host_.reset();
  }
  platform::HeadlessHost& host() { return *host_; }

 private:
  std::unique_ptr<platform::HeadlessHost> host_;
};

std::shared_ptr<fw::BitmapData> picture(int w, int h) {
  return std::make_shared<fw::BitmapData>(w, h, std::vector<std::uint32_t>(w * h, 0xFF405060));
}

TEST(GameLayoutTest, StartButtonIsPlacedInTheStartPicturesOwnPixels) {
  struct Row {
    int w, h;
    double x, y;              // the button in picture pixels
    double pictureX, shownH;  // the picture on the stage
  };
  const Row rows[] = {
      {713, 920, 73.1667, 407.75, -10, 800},  // the game's own picture
      {600, 800, 16.6667, 347.75, 0, 750},    // zoomed to 600 x 750: short of the bottom
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    PicturedApp app([&] { Assets::cachedBitmapData["assets/foreground.png"] = picture(r.w, r.h); });
    auto& foreground = *theGame()->foreground;
    ASSERT_EQ(foreground.numChildren(), 2);
    auto button = std::dynamic_pointer_cast<Button>(foreground.getChildAt(1));
    ASSERT_NE(button, nullptr);
    EXPECT_NEAR(button->x(), r.x, 1e-3);
    EXPECT_NEAR(button->y(), r.y, 1e-3);
    EXPECT_NEAR(foreground.x(), r.pictureX, 1e-9);
    EXPECT_NEAR(foreground.getChildAt(0)->height() * foreground.scaleY(), r.shownH, 1e-9);
    EXPECT_EQ(foreground.y(), 0);
  }
}

TEST(GameLayoutTest, ScoreMovesLeftOnlyWhenWiderThanEightyPixels) {
  struct Row {
    int labelWidth;  // with one 11-pixel digit
    double x;
  };
  const Row rows[] = {{60, 520}, {69, 520}, {70, 480}, {120, 480}};
  for (const Row& r : rows) {
    SCOPED_TRACE("label of " + std::to_string(r.labelWidth) + " pixels");
    PicturedApp app([&] { Assets::cachedBitmapData["assets/score.png"] = picture(r.labelWidth, 24); });
    EXPECT_EQ(theGame()->tf->width(), r.labelWidth + 11);
    EXPECT_EQ(theGame()->tf->x(), r.x);
    EXPECT_EQ(theGame()->tf->y(), 5);
  }
}

TEST_F(GameTest, LayoutFollowsTheRecordedStageNotTheWindow) {
  host().resize(900, 1000);
  startGame();
  paintWithoutGroups();
  for (int c = 0; c < 3; ++c) paint(cubeAt(13, c), 0x123456);
  clickCube(13, 0);
  EXPECT_EQ(game().points, 3);
  EXPECT_EQ(game().tf->x(), 520);
  EXPECT_EQ(game().background->x(), -10);
  EXPECT_EQ(game().menu->menuButton->x(), 555);
}

}  // namespace
