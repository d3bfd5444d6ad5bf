// The cube board on a headless stage: the grid, the cube tile, a move with its falls,
// the end check and the game-over timer, and a new game.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Assets.h"
#include "board_world.h"
#include "framework/BitmapData.h"
#include "framework/FrameLoop.h"
#include "support/Curve.h"
#include "support/RecordingStrategy.h"

namespace {

using namespace boardtest;

// --- the grid --------------------------------------------------------------------------

TEST(BoardGrid, SizeAndPlaceFollowTheRecordedStage) {
  struct Case {
    int width, height;                        // the live stage
    std::optional<int> recordedW, recordedH;  // what Main recorded, when it differs
    int side, rows;
    double lastX, lastY;  // the last cube, in the holder
    double holderX, holderY;
  };
  const Case cases[] = {
      {600, 800, {}, {}, 46, 14, 414, 598, 70, 78},
      {650, 800, {}, {}, 50, 13, 450, 600, 75, 75},
      {520, 900, {}, {}, 40, 19, 360, 720, 60, 70},
      // An odd difference leaves the holder on a half pixel.
      {601, 800, {}, {}, 46, 14, 414, 598, 70.5, 78},
      // Cubes and rows come from the recorded size; the holder is centred on the live one.
      {600, 800, 520, 800, 40, 17, 360, 640, 100, 60},
      // 610 / 13 = 46.9 rounds to 47-pixel cubes and 14 rows (truncated: 46 and 15).
      {610, 845, {}, {}, 47, 14, 423, 611, 70, 93.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    BoardWorld world({c.width, c.height, c.recordedW, c.recordedH});
    int count = c.rows * 10;
    EXPECT_EQ(CubeBuilder::ROWS, c.rows);
    ASSERT_EQ(CubeBuilder::cubes.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(world.holder->numChildren(), count);
    EXPECT_TRUE(boardHasSettled());
    // The cube picture stretched by 47/46 measures a rounding error over 47: sizes and
    // places are compared to within a billionth of a pixel.
    constexpr double kExact = 1e-9;
    for (const auto& cube : CubeBuilder::cubes) {
      EXPECT_EQ(cube->w, c.side);
      EXPECT_NEAR(cube->width(), c.side, kExact);
      EXPECT_NEAR(cube->height(), c.side, kExact);
    }
    // Children stand in the order of their ids.
    for (int i = 0; i < count; ++i) EXPECT_EQ(world.holder->getChildAt(i), cube(i));
    EXPECT_EQ(cube(0)->x(), 0);
    EXPECT_EQ(cube(0)->y(), 0);
    EXPECT_NEAR(cube(count - 1)->x(), c.lastX, kExact);
    EXPECT_NEAR(cube(count - 1)->y(), c.lastY, kExact);
    EXPECT_NEAR(world.holder->width(), 10 * c.side, kExact);
    EXPECT_NEAR(world.holder->height(), c.rows * c.side, kExact);
    EXPECT_NEAR(world.holder->x(), c.holderX, kExact);
    EXPECT_NEAR(world.holder->y(), c.holderY, kExact);
  }
}

TEST(BoardGrid, OneBuilderWhoseRowsAreFixedWhenItIsMade) {
  BoardWorld world;
  auto builder = CubeBuilder::instance();
  Main::stageHeight = 2000;
  EXPECT_EQ(CubeBuilder::instance(), builder);
  EXPECT_EQ(CubeBuilder::ROWS, 14);
}

TEST(BoardGrid, RowsAreFifteenBeforeTheBuilderExists) {
  BoardWorld world(BoardWorld::unbuilt());
  EXPECT_EQ(CubeBuilder::ROWS, 15);
  EXPECT_TRUE(CubeBuilder::cubes.empty());
  EXPECT_EQ(CubeBuilder::_instance, nullptr);
}

// --- the cube tile ---------------------------------------------------------------------

TEST(BoardCube, SideAndCornerComeFromTheRecordedWidth) {
  struct Case {
    int recordedWidth, w, rc;
  };
  BoardWorld world(BoardWorld::unbuilt());  // the live stage stays 600 wide throughout
  for (const Case& c : {Case{600, 46, 8}, Case{520, 40, 7}, Case{640, 49, 8}, Case{1024, 79, 13}}) {
    SCOPED_TRACE(c.recordedWidth);
    Main::stageWidth = c.recordedWidth;
    auto cube = std::make_shared<Cube>();
    EXPECT_EQ(cube->w, c.w);
    EXPECT_EQ(cube->rc, c.rc);
    EXPECT_EQ(cube->width(), c.w);
    EXPECT_EQ(cube->height(), c.w);
    ASSERT_EQ(cube->numChildren(), 1);
    EXPECT_EQ(cube->getChildAt(0)->width(), c.w) << "the picture is stretched to the side";
    EXPECT_EQ(cube->getChildAt(0)->height(), c.w);
  }
}

TEST(BoardCube, EveryCubeWearsTheOneSharedPictureUnsmoothed) {
  BoardWorld world;
  auto image = Assets::getBitmapData("assets/cube.png");
  ASSERT_TRUE(image);
  ASSERT_FALSE(image->empty());
  for (const auto& cube : CubeBuilder::cubes) {
    ASSERT_EQ(cube->numChildren(), 1);
    auto picture = std::dynamic_pointer_cast<fw::Bitmap>(cube->getChildAt(0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bitmapData(), image);
    EXPECT_FALSE(picture->smoothing());
    EXPECT_EQ(picture->pixelSnapping(), fw::PixelSnapping::AUTO) << "no snapping value is passed";
  }
}

// Over all 32768 raw values: the colour index maps onto COLORS in its order, and every
// repaint leaves one square under the one picture.
TEST(BoardCube, RepaintDrawsOneSquareInOneOfFiveColours) {
  BoardWorld world;
  auto cube = boardtest::cube(57);
  auto picture = cube->getChildAt(0);
  const double x = cube->x(), y = cube->y();
  std::map<int, int> shares;
  for (int r = 0; r < 32768; ++r) {
    seedForNext(r);
    cube->repaint();
    ++shares[cube->groupId];
    const auto& shapes = cube->graphics().shapes();
    ASSERT_EQ(shapes.size(), 1u) << "r " << r;
    const fw::FillShape& s = shapes[0];
    ASSERT_EQ(s.kind, fw::FillShape::Kind::RoundRect);
    ASSERT_EQ(s.color, static_cast<std::uint32_t>(cube->groupId));
    ASSERT_EQ(s.alpha, 0.9);
    ASSERT_EQ(std::vector<double>({s.x, s.y, s.width, s.height, s.ellipseWidth, s.ellipseHeight}),
              std::vector<double>({0, 0, 46, 46, 8, 8}));
  }
  EXPECT_EQ(shares, (std::map<int, int>{{0xFF0000, 6554},
                                        {0x00FF00, 6554},
                                        {0x0000FF, 6553},
                                        {0xF0F0F0, 6554},
                                        {0x0F0F0F, 6553}}));
  EXPECT_EQ(cube->numChildren(), 1);
  EXPECT_EQ(cube->getChildAt(0), picture);
  EXPECT_EQ(cube->width(), 46);
  EXPECT_EQ(cube->x(), x);
  EXPECT_EQ(cube->y(), y);
  EXPECT_EQ(cube->cubeId, 57);
  EXPECT_TRUE(boardHasSettled());
}

// --- a move ----------------------------------------------------------------------------

class BoardMove : public ::testing::Test {
 protected:
  BoardMove() { paintUnique(); }

  std::vector<const Cube*> snapshot() const {
    std::vector<const Cube*> out;
    for (const auto& c : CubeBuilder::cubes) out.push_back(c.get());
    return out;
  }

  BoardWorld world;
};

// On the 600 by 800 board: the clicked cube A = 63, then B = 64 and C = 53 in the
// group's order.
TEST_F(BoardMove, WorkedExampleFallsAndRecycles) {
  paint({63, 64, 53}, kMarker);
  const std::vector<const Cube*> before = snapshot();
  auto was = [&](int id) { return before[static_cast<std::size_t>(id)]; };
  const std::vector<fw::Ptr<fw::DisplayObject>> drawingOrder = world.holder->children();
  const double clicked = world.host().now();

  world.clickCube(63);

  ASSERT_EQ(world.count("count_points"), 1);
  EXPECT_EQ(world.heard[0].group, (std::vector<int>{63, 64, 53}));

  struct Fall {
    int formerId, id;
    double from, to;
  };
  const Fall falls[] = {
      {53, 3, -300, 0},    // C
      {63, 13, -300, 46},  // A: moved down again by C, so it starts again from -300
      {3, 23, 0, 92},     {13, 33, 46, 138},  {23, 43, 92, 184},
      {33, 53, 138, 230}, {43, 63, 184, 276},  // two rows down in one fall
      {64, 4, -300, 0},                        // B
      {4, 14, 0, 46},     {14, 24, 46, 92},   {24, 34, 92, 138},
      {34, 44, 138, 184}, {44, 54, 184, 230}, {54, 64, 230, 276},
  };
  EXPECT_EQ(tween::Actuate::running(), 14);
  for (const Fall& f : falls) {
    SCOPED_TRACE(testing::Message() << "former " << f.formerId);
    const Cube* c = was(f.formerId);
    EXPECT_EQ(CubeBuilder::cubes[static_cast<std::size_t>(f.id)].get(), c);
    EXPECT_EQ(c->y(), f.from);
    EXPECT_EQ(tween::Actuate::runningOn(c), 1) << "one fall, each earlier one replaced";
  }
  // Every other slot keeps its cube.
  for (int id = 0; id < 140; ++id) {
    int column = id % 10, row = id / 10;
    if ((column == 3 || column == 4) && row <= 6) continue;
    EXPECT_EQ(CubeBuilder::cubes[static_cast<std::size_t>(id)].get(), was(id)) << id;
  }
  EXPECT_TRUE(boardIsConsistent());

  // Half a second of falling on the cubic ease-in-out curve, sampled where it lies far
  // from a straight line...
  for (double at : {125.0, 375.0}) {
    world.host().advance(clicked + at - world.host().now());
    for (const Fall& f : falls)
      EXPECT_TRUE(curve::onCubicCurve(was(f.formerId)->y(), f.from, f.to, at, 500))
          << "former " << f.formerId;
  }
  // ...still on the way just before the end...
  world.host().advance(clicked + 480 - world.host().now());
  for (const Fall& f : falls) {
    const Cube* c = was(f.formerId);
    EXPECT_EQ(tween::Actuate::runningOn(c), 1) << "former " << f.formerId;
    EXPECT_GT(c->y(), f.from) << "former " << f.formerId;
    EXPECT_LT(c->y(), f.to) << "former " << f.formerId;
  }
  // ...and at the goal on the first frame after 0.5 s.
  world.host().advance(20 + BoardWorld::kFrameMs);
  for (const Fall& f : falls) EXPECT_EQ(was(f.formerId)->y(), f.to) << "former " << f.formerId;
  EXPECT_TRUE(boardHasSettled());

  // Columns 3 and 4 from the top, by former id.
  std::vector<const Cube*> column3, column4;
  for (int row = 0; row < 14; ++row) {
    column3.push_back(CubeBuilder::cubes[static_cast<std::size_t>(row * 10 + 3)].get());
    column4.push_back(CubeBuilder::cubes[static_cast<std::size_t>(row * 10 + 4)].get());
  }
  std::vector<const Cube*> expected3, expected4;
  for (int id : {53, 63, 3, 13, 23, 33, 43, 73, 83, 93, 103, 113, 123, 133})
    expected3.push_back(was(id));
  for (int id : {64, 4, 14, 24, 34, 44, 54, 74, 84, 94, 104, 114, 124, 134})
    expected4.push_back(was(id));
  EXPECT_EQ(column3, expected3);
  EXPECT_EQ(column4, expected4);
  // The holder's children keep their order: it decides which of two overlapping falling
  // cubes is drawn on top and takes a click.
  EXPECT_EQ(world.holder->children(), drawingOrder);
  // The removed cubes came back in colours of their own.
  for (int id : {53, 63, 64})
    EXPECT_NE(std::find(Cube::COLORS.begin(), Cube::COLORS.end(), was(id)->groupId),
              Cube::COLORS.end());
}

TEST_F(BoardMove, CountPointsComesOnceWithTheGroupBeforeAnythingMoves) {
  paint({57, 67, 77}, kMarker);
  const std::vector<const Cube*> before = snapshot();
  world.clickCube(67);
  ASSERT_EQ(world.heard.size(), 1u);
  const Heard& h = world.heard[0];
  EXPECT_EQ(h.type, "count_points");
  EXPECT_EQ(h.target, world.holder.get());
  EXPECT_TRUE(h.bubbles);
  EXPECT_EQ(h.group, (std::vector<int>{67, 57, 77}));
  EXPECT_EQ(h.tweens, 0) << "no fall was set up yet";
  EXPECT_EQ(h.board, before) << "no cube was moved yet";
  // By the time the click returns, the end check has searched again.
  EXPECT_NE(ids(CubeStrategy::sameGroupCubeArray), h.group);
}

TEST_F(BoardMove, GroupOfOneOrTwoChangesNothing) {
  struct Case {
    const char* what;
    std::vector<int> cells;
    int click;
  };
  const Case cases[] = {
      {"alone", {}, 77},
      {"pair side by side", {77, 78}, 77},
      {"pair one above the other", {77, 87}, 87},
      {"end of one row and start of the next", {9, 10}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paintUnique();
    for (int id : c.cells) cube(id)->groupId = kMarker;
    const std::vector<const Cube*> before = snapshot();
    std::vector<int> colours;
    for (const auto& cube : CubeBuilder::cubes) colours.push_back(cube->groupId);
    const auto randomState = RandomSource::state();

    world.clickCube(c.click);

    EXPECT_EQ(snapshot(), before);
    std::vector<int> after;
    for (const auto& cube : CubeBuilder::cubes) after.push_back(cube->groupId);
    EXPECT_EQ(after, colours);
    EXPECT_EQ(RandomSource::state(), randomState) << "nothing was repainted";
    EXPECT_EQ(tween::Actuate::running(), 0);
    EXPECT_EQ(fw::FrameLoop::runningTimers(), 0);
    EXPECT_TRUE(boardHasSettled());
    world.host().advance(2000);
    EXPECT_TRUE(world.heard.empty());
  }
}

// A second move while the first one's cubes are still falling: the click reaches the
// cube where it is on screen, the search uses the ids the first move gave, and a cube
// caught mid-fall goes on from where it is.
TEST_F(BoardMove, ClickDuringAFallActsOnTheNewIds) {
  paint({63, 64, 53}, kMarker);
  const std::vector<const Cube*> before = snapshot();
  world.clickCube(63);
  world.host().advance(100);

  const Cube* former43 = cube(63).get();
  const Cube* former33 = cube(53).get();
  ASSERT_EQ(former43, before[43]);
  ASSERT_GT(former43->y(), 184);
  ASSERT_LT(former43->y(), 276) << "still falling";
  const double former33Y = former33->y();

  paintUnique();
  paint({63, 62, 72}, kOther);
  world.clickCube(cube(63));

  ASSERT_EQ(world.count("count_points"), 2);
  EXPECT_EQ(world.heard[1].group, (std::vector<int>{63, 62, 72}));
  EXPECT_EQ(former43->cubeId, 3);
  EXPECT_EQ(former43->y(), -300);
  EXPECT_EQ(former33->cubeId, 63);
  EXPECT_EQ(former33->y(), former33Y) << "no jump: the new fall starts where the old one was";
  EXPECT_EQ(tween::Actuate::runningOn(former33), 1);

  world.settle();
  EXPECT_EQ(former33->y(), 276);
  EXPECT_EQ(former43->y(), 0);
  EXPECT_TRUE(boardHasSettled());
}

// --- the end check ---------------------------------------------------------------------

class BoardEndCheck : public BoardMove {};

TEST_F(BoardEndCheck, ProbesACheckerboardFromTheTopAndStopsAtTheFirstGroup) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> groups;  // each painted in a colour of its own
    bool found;
    std::vector<int> last;  // sameGroupCubeArray afterwards
  };
  const Case cases[] = {
      {"even row: even columns", {{3, 4, 5}}, true, {4, 3, 5}},
      {"odd row: odd columns", {{54, 55, 56}}, true, {55, 54, 56}},
      {"a column is met in the row of its probe", {{41, 51, 61}}, true, {51, 41, 61}},
      {"row 0 before the last row", {{130, 131, 132}, {0, 1, 2}}, true, {0, 1, 2}},
      {"left to right within a row", {{27, 28, 29}, {21, 22, 23}}, true, {22, 21, 23}},
      {"the upper of two rows", {{60, 61, 62}, {57, 58, 59}}, true, {57, 58, 59}},
      {"no group: the last probe's cube", {}, false, {139}},
      {"only a pair at the last probe", {{138, 139}}, false, {139, 138}},
  };
  auto builder = CubeBuilder::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paintUnique();
    int colour = kMarker;
    for (const auto& group : c.groups) {
      for (int id : group) cube(id)->groupId = colour;
      ++colour;
    }
    CubeBuilder::stopGameOverTimers();
    EXPECT_EQ(builder->checkGame(), c.found);
    EXPECT_EQ(ids(CubeStrategy::sameGroupCubeArray), c.last);
    EXPECT_EQ(CubeBuilder::_gameOverTimers.size(), c.found ? 0u : 1u);
  }
}

TEST_F(BoardEndCheck, DeadBoardTakesSeventySearches) {
  auto recorder = RecordingStrategy::install();
  EXPECT_FALSE(CubeBuilder::instance()->checkGame());
  const auto& s = recorder->searched;
  ASSERT_EQ(s.size(), 70u);
  EXPECT_EQ(std::vector<int>(s.begin(), s.begin() + 10),
            (std::vector<int>{0, 2, 4, 6, 8, 11, 13, 15, 17, 19}));
  EXPECT_EQ(std::vector<int>(s.end() - 5, s.end()), (std::vector<int>{131, 133, 135, 137, 139}));
  EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
  for (int id : s) EXPECT_EQ((id / 10 + id % 10) % 2, 0) << id;
}

// --- game over -------------------------------------------------------------------------

class BoardGameOver : public BoardMove {
 protected:
  // A move that leaves no group: three cubes in one colour on a board of unique colours.
  // Seed 1 draws 41, 18467 and 6334 for their new colours: red, blue and red.
  void deadMove(std::initializer_list<int> cells) {
    paintUnique();
    paint(cells, kMarker);
    RandomSource::seed(1);
    world.clickCube(*cells.begin());
    ASSERT_EQ(CubeStrategy::sameGroupCubeArray.size(), 1u) << "the move left a group";
  }
  void liveMove() {
    paintUnique();
    paint({70, 71, 72}, kMarker);
    paint({95, 96, 97}, kOther);  // left standing
    world.clickCube(70);
  }
};

TEST_F(BoardGameOver, DeadMoveRaisesGameOverOnce1500msLater) {
  deadMove({70, 71, 72});
  ASSERT_EQ(world.count("count_points"), 1);
  EXPECT_EQ(ids(CubeStrategy::sameGroupCubeArray), std::vector<int>{139}) << "the last probe";
  world.host().advance(1499);
  EXPECT_EQ(world.count("game_over"), 0);
  world.host().advance(1);
  ASSERT_EQ(world.count("game_over"), 1);
  const Heard& h = world.heard.back();
  EXPECT_EQ(h.at, 1500);
  EXPECT_EQ(h.target, world.holder.get());
  EXPECT_TRUE(h.bubbles);
  world.host().advance(5000);
  EXPECT_EQ(world.count("game_over"), 1);
  EXPECT_EQ(fw::FrameLoop::runningTimers(), 0);
  EXPECT_TRUE(CubeBuilder::_gameOverTimers.empty()) << "a fired timer is let go";
}

TEST_F(BoardGameOver, LiveMoveRaisesNone) {
  liveMove();
  ASSERT_EQ(world.count("count_points"), 1);
  world.host().advance(5000);
  EXPECT_EQ(world.count("game_over"), 0);
  EXPECT_EQ(fw::FrameLoop::runningTimers(), 0);
}

TEST_F(BoardGameOver, EveryDeadMoveStartsATimerOfItsOwn) {
  deadMove({70, 71, 72});
  world.host().advance(400);
  deadMove({85, 86, 87});
  EXPECT_EQ(CubeBuilder::_gameOverTimers.size(), 2u);
  world.host().advance(1100);
  ASSERT_EQ(world.count("game_over"), 1);
  EXPECT_EQ(world.heard.back().at, 1500);
  world.host().advance(400);
  ASSERT_EQ(world.count("game_over"), 2);
  EXPECT_EQ(world.heard.back().at, 1900);
  EXPECT_TRUE(CubeBuilder::_gameOverTimers.empty());
}

// A new game must not be ended by the last game's dead move.
TEST_F(BoardGameOver, NewGameCancelsThePendingGameOver) {
  deadMove({70, 71, 72});
  world.host().advance(400);
  deadMove({85, 86, 87});
  world.host().advance(600);
  CubeBuilder::instance()->play();
  EXPECT_TRUE(CubeBuilder::_gameOverTimers.empty());
  EXPECT_EQ(fw::FrameLoop::runningTimers(), 0);
  world.host().advance(5000);
  EXPECT_EQ(world.count("game_over"), 0);

  // The new game's own dead move still ends it.
  deadMove({70, 71, 72});
  const double t = world.host().now();
  world.host().advance(1500);
  ASSERT_EQ(world.count("game_over"), 1);
  EXPECT_EQ(world.heard.back().at, t + 1500);
}

// --- a new game ------------------------------------------------------------------------

TEST_F(BoardMove, PlayRecoloursEveryCubeInIdOrderAndLeavesFallsAlone) {
  paint({63, 64, 53}, kMarker);
  world.clickCube(63);
  world.host().advance(100);
  cube(120)->setVisible(false);
  const std::vector<const Cube*> before = snapshot();
  std::vector<double> ys;
  for (const auto& c : CubeBuilder::cubes) ys.push_back(c->y());
  const int falls = tween::Actuate::running();
  const std::size_t heard = world.heard.size();

  RandomSource::seed(77);
  CubeBuilder::instance()->play();

  RandomSource::seed(77);
  for (int id = 0; id < 140; ++id)
    EXPECT_EQ(cube(id)->groupId,
              Cube::COLORS[static_cast<std::size_t>(RandomNumber::getRoundedNumber(0, 4))])
        << id;
  EXPECT_EQ(snapshot(), before);
  for (int id = 0; id < 140; ++id) EXPECT_EQ(cube(id)->y(), ys[static_cast<std::size_t>(id)]) << id;
  EXPECT_EQ(tween::Actuate::running(), falls);
  EXPECT_EQ(world.heard.size(), heard) << "a new game raises nothing";
  world.host().advance(400 + BoardWorld::kFrameMs);
  EXPECT_TRUE(boardHasSettled()) << "falls ended where they were going; every cube shown";
}

TEST(BoardPlay, EmptyBoardDoesNothing) {
  BoardWorld world(BoardWorld::unbuilt());
  const auto randomState = RandomSource::state();
  CubeBuilder::instance()->play();
  EXPECT_TRUE(CubeBuilder::cubes.empty());
  EXPECT_EQ(RandomSource::state(), randomState);
}

}  // namespace
