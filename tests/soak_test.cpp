// The whole game under a long run of random input: pointer moves, presses, releases and
// clicks anywhere on the stage and just beyond it, mixed with clock steps, weighted so
// that every screen comes up again and again (start, playing, the menu opening and
// closing, game over, new games in the middle of falls and fades). After every step the
// board, the score, the veils and the number of live tweens, timers and display objects
// are checked.
//
// The run is fixed by one seed, printed at the start; MELDORNS_SOAK_SEED replays another
// one, MELDORNS_SOAK_STEPS changes the length.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Assets.h"
#include "app/Main.h"
#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "board/CubeStrategy.h"
#include "framework/DisplayObject.h"
#include "framework/FrameLoop.h"
#include "framework/Timer.h"
#include "platform/HeadlessHost.h"
#include "support/BoardPattern.h"
#include "support/TestApp.h"
#include "tween/Actuate.h"
#include "ui/Game.h"
#include "utils/RandomNumber.h"

namespace {

using pattern::cubeAt;
using pattern::paint;
using pattern::paintWithoutGroups;

// On the 600 x 800 stage: 46-pixel cubes, 10 by 14, the holder at (70, 78).
constexpr int kSide = 46;
constexpr int kRows = 14;
constexpr int kCubes = kRows * 10;

std::uint64_t fromEnv(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  return (end && *end == '\0') ? v : fallback;
}

fw::Ptr<Game> theGame() {
  return std::dynamic_pointer_cast<Game>(Main::stage->getChildAt(Main::stage->numChildren() - 1));
}

// The same-colour group of a cell, found independently of the game's finder.
std::vector<int> groupOf(int start) {
  const auto& cubes = CubeBuilder::cubes;
  std::vector<int> out{start};
  std::vector<char> seen(kCubes, 0);
  seen[static_cast<std::size_t>(start)] = 1;
  const int colour = cubes[static_cast<std::size_t>(start)]->groupId;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int id = out[i], r = id / 10, c = id % 10;
    const int next[4][2] = {{r, c - 1}, {r, c + 1}, {r - 1, c}, {r + 1, c}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[0] >= kRows || n[1] < 0 || n[1] >= 10) continue;
      const int nid = n[0] * 10 + n[1];
      if (seen[static_cast<std::size_t>(nid)] ||
          cubes[static_cast<std::size_t>(nid)]->groupId != colour)
        continue;
      seen[static_cast<std::size_t>(nid)] = 1;
      out.push_back(nid);
    }
  }
  return out;
}

// Every cell that belongs to a group of three or more.
std::vector<int> cellsInGroups() {
  std::vector<int> out;
  std::vector<char> done(kCubes, 0);
  for (int id = 0; id < kCubes; ++id) {
    if (done[static_cast<std::size_t>(id)]) continue;
    std::vector<int> g = groupOf(id);
    for (int m : g) done[static_cast<std::size_t>(m)] = 1;
    if (g.size() >= 3) out.insert(out.end(), g.begin(), g.end());
  }
  return out;
}

enum class Act {
  Advance,
  ClickGroup,
  ClickCube,
  Move,
  Press,
  Release,
  Click,
  Corner,
  Upper,
  Lower,
  Start,
  Leave,
  DeadEnd
};

const char* nameOf(Act a) {
  switch (a) {
    case Act::Advance: return "advance";
    case Act::ClickGroup: return "click a group";
    case Act::ClickCube: return "click a cube";
    case Act::Move: return "move";
    case Act::Press: return "press";
    case Act::Release: return "release";
    case Act::Click: return "click";
    case Act::Corner: return "click the corner button";
    case Act::Upper: return "click the upper item";
    case Act::Lower: return "click the lower item";
    case Act::Start: return "click the start button";
    case Act::Leave: return "leave";
    case Act::DeadEnd: return "recolour to a dead end and click";
  }
  return "?";
}

struct Done {
  Act act;
  int x = 0, y = 0;
  double ms = 0;
};

class Soak {
 public:
  Soak(std::uint32_t seed, int steps) : seed_(seed), steps_(steps), rng_(seed), app_(seed) {
    game_ = theGame();
    for (int id = 0; id < kCubes; ++id)
      original_[CubeBuilder::cubes.at(static_cast<std::size_t>(id)).get()] = id;
    // Before any game: the score display holds the one digit "0".
    baseObjects_ = fw::DisplayObject::liveCount() - 1;
    buttons_ = {game_->foreground->getChildAt(1), game_->menu->menuItems->getChildAt(1),
                game_->menu->menuItems->getChildAt(2),
                game_->gameOverSprite->menuItems->getChildAt(1)};
    listen();
    app_.host().setDrawing(false);
  }

  platform::HeadlessHost& host() { return app_.host(); }

  // The whole run; it stops at the first broken check.
  void run() {
    for (step_ = 0; step_ < steps_; ++step_) {
      doStep();
      ASSERT_TRUE(check()) << where();
      if (step_ % 1000 == 999) {
        // A real frame now and then, so that drawing stays exercised.
        ASSERT_EQ(host().frame().size(), 600u * 800u);
      }
    }
    finish();
  }

  // Lets everything run out, starts one more new game and lets it settle: nothing is
  // left running and nothing has piled up.
  void finish() {
    host().advance(2000);
    host().advance(2000);
    ASSERT_TRUE(check()) << where();
    if (game_->foreground->visible()) {
      host().click(300, 395);
    } else if (game_->gameOverSprite->bg->visible()) {
      host().click(300, 450);
    } else {
      if (!game_->menu->bg->visible()) host().click(575, 775);
      host().advance(250);
      host().click(300, 336);
    }
    host().advance(2000);
    ASSERT_TRUE(check()) << where();
    EXPECT_EQ(game_->points, 0);
    EXPECT_EQ(tween::Actuate::running(), 0);
    EXPECT_EQ(fw::FrameLoop::runningTimers(), 0);
    EXPECT_FALSE(game_->menu->bg->visible());
    EXPECT_FALSE(game_->gameOverSprite->bg->visible());
    EXPECT_EQ(fw::DisplayObject::liveCount(), baseObjects_ + 1);
    ASSERT_EQ(host().frame().size(), 600u * 800u);

    std::printf(
        "soak: %d starts, %d moves, %d new games (%d during falls, %d during fades), "
        "%d menu opens, %d game overs; at most %d tweens, %d timers\n",
        starts_, moves_, newGames_, newGamesInFall_, newGamesInFade_, menuOpens_, gameOvers_,
        maxTweens_, maxTimers_);
    // Every screen was reached.
    EXPECT_GT(starts_, 0);
    EXPECT_GT(moves_, 0);
    EXPECT_GT(newGamesInFall_, 0);
    EXPECT_GT(newGamesInFade_, 0);
    EXPECT_GT(menuOpens_, 0);
    EXPECT_GT(gameOvers_, 0);
  }

 private:
  // --- what the game says, heard on its own objects after its own listeners ----------

  void listen() {
    game_->gameSprite->addEventListener("count_points", [this](fw::Event&) { heardMove(); });
    game_->gameSprite->addEventListener("game_over", [this](fw::Event&) {
      ++gameOvers_;
      if (!game_->gameOverSprite->bg->visible()) note("\"game_over\" left the overlay hidden");
      // 1.5 s after the earliest dead move of this game that has not ended yet.
      if (deadMoves_.empty() || deadMoves_.front() + 1500 != host().now())
        note("\"game_over\" at " + std::to_string(host().now()) + " ms, " +
             (deadMoves_.empty() ? std::string("with no dead move pending")
                                 : "after a dead move at " + std::to_string(deadMoves_.front())));
      if (!deadMoves_.empty()) deadMoves_.pop_front();
    });
    auto newGame = [this](fw::Event&) { heardNewGame(); };
    game_->menu->addEventListener("new_game", newGame);
    game_->gameOverSprite->addEventListener("new_game", newGame);
    // The start button: the picture's second child.
    game_->foreground->getChildAt(1)->addEventListener(fw::MouseEvent::CLICK,
                                                       [this](fw::Event&) {
                                                         ++starts_;
                                                         heardNewGame();
                                                       });
  }

  void heardMove() {
    ++moves_;
    ++movesThisStep_;
    const auto& group = CubeStrategy::sameGroupCubeArray;
    if (group.size() < 3) {
      note("\"count_points\" for a group of " + std::to_string(group.size()));
      return;
    }
    // The group the game found is the clicked cube's whole group, each cube once.
    std::vector<int> mine = groupOf(group.front()->cubeId);
    std::vector<int> theirs;
    for (const auto& c : group) theirs.push_back(c->cubeId);
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    if (mine != theirs)
      note("the removed group (" + std::to_string(theirs.size()) + " cubes) is not the " +
           std::to_string(mine.size()) + " of cube " + std::to_string(group.front()->cubeId));
    expectedPoints_ += static_cast<int>(group.size());
  }

  void heardNewGame() {
    ++newGames_;
    expectedPoints_ = 0;
    // A new game ends what the last one had pending.
    deadMoves_.clear();
    // As things were before the step: the new game starts fades of its own.
    if (fallingBefore_) ++newGamesInFall_;
    if (fadingBefore_) ++newGamesInFade_;
  }

  void note(const std::string& what) {
    if (problem_.empty()) problem_ = what;
  }

  // --- input --------------------------------------------------------------------------

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  Act pick() {
    // Weights per thousand.
    static constexpr std::array<std::pair<Act, int>, 13> kWeights = {{
        {Act::Advance, 300},
        {Act::ClickGroup, 200},
        {Act::ClickCube, 40},
        {Act::Move, 60},
        {Act::Press, 40},
        {Act::Release, 40},
        {Act::Click, 60},
        {Act::Corner, 75},
        {Act::Upper, 60},
        {Act::Lower, 60},
        {Act::Start, 30},
        {Act::Leave, 10},
        {Act::DeadEnd, 25},
    }};
    int r = uniform(0, 999);
    for (const auto& [act, weight] : kWeights) {
      if (r < weight) return act;
      r -= weight;
    }
    return Act::Advance;
  }

  // Clicks the middle of the cube where it stands on screen now.
  void clickCube(int id, Done& d) {
    const Cube& c = *CubeBuilder::cubes[static_cast<std::size_t>(id)];
    d.x = static_cast<int>(game_->gameSprite->x() + c.x()) + kSide / 2;
    d.y = static_cast<int>(game_->gameSprite->y() + c.y()) + kSide / 2;
    host().click(d.x, d.y);
  }

  // A board with no two neighbours alike (also after some columns sink by a row) and one
  // row of three on the bottom; the next three colours drawn all differ, so removing the
  // row leaves no group of three.
  void deadEnd(Done& d) {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < 10; ++c)
        paint(CubeBuilder::cubes[static_cast<std::size_t>(r * 10 + c)],
              Cube::COLORS[static_cast<std::size_t>((r + 2 * c) % 5)]);
    const int k = uniform(0, 7);
    for (int c = k; c < k + 3; ++c)
      paint(CubeBuilder::cubes[static_cast<std::size_t>((kRows - 1) * 10 + c)],
            Cube::COLORS[static_cast<std::size_t>((2 * k) % 5)]);
    for (std::uint32_t s = static_cast<std::uint32_t>(rng_());; ++s) {
      RandomSource::seed(s);
      const int a = RandomNumber::getRoundedNumber(0, 4), b = RandomNumber::getRoundedNumber(0, 4),
                e = RandomNumber::getRoundedNumber(0, 4);
      if (a != b && b != e && a != e) {
        RandomSource::seed(s);
        break;
      }
    }
    clickCube((kRows - 1) * 10 + k + 1, d);
  }

  void doStep() {
    Done d{pick()};
    movesThisStep_ = 0;
    fallingBefore_ = cubeTweens() > 0;
    fadingBefore_ = veilTweens() > 0;
    const bool veiled = game_->menu->bg->visible() || game_->gameOverSprite->bg->visible();
    const bool startShown = game_->foreground->visible();
    const bool menuWasOpen = game_->menu->bg->visible();
    switch (d.act) {
      case Act::Advance: {
        const int kind = uniform(0, 99);
        d.ms = kind < 40 ? uniform(0, 50) : kind < 75 ? uniform(0, 600) : uniform(0, 2000);
        host().advance(d.ms);
        break;
      }
      case Act::ClickGroup: {
        std::vector<int> cells = cellsInGroups();
        if (cells.empty()) {
          clickCube(uniform(0, kCubes - 1), d);
        } else {
          clickCube(cells[static_cast<std::size_t>(uniform(0, static_cast<int>(cells.size()) - 1))],
                    d);
        }
        break;
      }
      case Act::ClickCube: clickCube(uniform(0, kCubes - 1), d); break;
      case Act::Move:
      case Act::Press:
      case Act::Release:
      case Act::Click:
        d.x = uniform(-20, 620);
        d.y = uniform(-20, 820);
        if (d.act == Act::Move) host().move(d.x, d.y);
        if (d.act == Act::Press) host().press(d.x, d.y);
        if (d.act == Act::Release) host().release(d.x, d.y);
        if (d.act == Act::Click) host().click(d.x, d.y);
        break;
      case Act::Corner:
        d.x = uniform(556, 594);
        d.y = uniform(756, 794);
        host().click(d.x, d.y);
        if (!menuWasOpen && game_->menu->bg->visible()) ++menuOpens_;
        break;
      case Act::Upper:
        d.x = uniform(3, 599);
        d.y = uniform(290, 384);
        host().click(d.x, d.y);
        break;
      case Act::Lower:
        d.x = uniform(3, 599);
        d.y = uniform(404, 498);
        host().click(d.x, d.y);
        break;
      case Act::Start:
        d.x = uniform(20, 580);
        d.y = uniform(350, 440);
        host().click(d.x, d.y);
        break;
      case Act::Leave: host().leave(); break;
      case Act::DeadEnd: deadEnd(d); break;
    }
    last_[static_cast<std::size_t>(step_) % last_.size()] = d;

    // A move is made only by a click where nothing covers the board (the veils reach from
    // the stage's corner 100 px past its size; the start picture covers the stage). A move
    // that leaves no group of three is dead: "game_over" comes 1.5 s later.
    const bool clicked = d.act != Act::Advance && d.act != Act::Move && d.act != Act::Press &&
                         d.act != Act::Leave;
    const bool onStage = d.x >= 0 && d.x < 600 && d.y >= 0 && d.y < 800;
    const bool covered =
        (veiled && d.x >= 0 && d.x < 700 && d.y >= 0 && d.y < 900) || (startShown && onStage);
    if (movesThisStep_ > 0 && (!clicked || covered))
      note("a move under a veil or the start screen, or without a click");
    if (movesThisStep_ > 1) note("one click made " + std::to_string(movesThisStep_) + " moves");
    if (movesThisStep_ == 1 && cellsInGroups().empty()) deadMoves_.push_back(host().now());

    // Right after the pointer moves (or leaves), exactly the button under it is bright.
    if (d.act == Act::Move || d.act == Act::Leave) {
      const fw::DisplayObject* under =
          d.act == Act::Move ? Main::stage->objectUnder(d.x, d.y) : nullptr;
      for (const auto& b : buttons_)
        if (b->alpha() != (b.get() == under ? 0.2 : 0.1))
          note("a button shows alpha " + std::to_string(b->alpha()) + " with the pointer " +
               (b.get() == under ? "over it" : "elsewhere"));
    }
  }

  // --- checks -------------------------------------------------------------------------

  int cubeTweens() const { return tween::Actuate::running() - veilTweens(); }
  int veilTweens() const {
    return tween::Actuate::runningOn(game_->menu->bg.get()) +
           tween::Actuate::runningOn(game_->menu->menuItems.get()) +
           tween::Actuate::runningOn(game_->gameOverSprite->bg.get()) +
           tween::Actuate::runningOn(game_->gameOverSprite->menuItems.get());
  }

  ::testing::AssertionResult check() {
    if (!problem_.empty()) return ::testing::AssertionFailure() << problem_;
    if (auto r = boardHolds(); !r) return r;
    if (auto r = scoreShows(); !r) return r;
    if (auto r = veilAgrees("menu", game_->menu->bg, game_->menu->menuItems); !r) return r;
    if (auto r = veilAgrees("game-over overlay", game_->gameOverSprite->bg,
                            game_->gameOverSprite->menuItems);
        !r)
      return r;
    if (auto r = screensAgree(); !r) return r;
    if (auto r = nothingPilesUp(); !r) return r;
    return ::testing::AssertionSuccess();
  }

  // Each of the 140 cubes once, at the slot of its id, visible; on its column, never
  // below its cell nor above the entry height; at its cell when no fall runs.
  ::testing::AssertionResult boardHolds() {
    const auto& cubes = CubeBuilder::cubes;
    if (cubes.size() != static_cast<std::size_t>(kCubes))
      return ::testing::AssertionFailure() << "the board has " << cubes.size() << " slots";
    if (game_->gameSprite->numChildren() != kCubes)
      return ::testing::AssertionFailure()
             << "the holder has " << game_->gameSprite->numChildren() << " children";
    std::vector<char> seen(kCubes, 0);
    const bool settled = cubeTweens() == 0;
    for (int id = 0; id < kCubes; ++id) {
      const Cube* c = cubes[static_cast<std::size_t>(id)].get();
      auto it = c ? original_.find(c) : original_.end();
      if (it == original_.end())
        return ::testing::AssertionFailure() << "slot " << id << " holds no cube of the board";
      if (seen[static_cast<std::size_t>(it->second)]++)
        return ::testing::AssertionFailure() << "slot " << id << " repeats a cube";
      if (c->cubeId != id || c->columnId != id % 10 || c->rowId != id / 10)
        return ::testing::AssertionFailure()
               << "slot " << id << " holds a cube labelled " << c->cubeId << " (column "
               << c->columnId << ", row " << c->rowId << ")";
      if (!c->visible()) return ::testing::AssertionFailure() << "cube " << id << " is hidden";
      // A fall's last frames may overshoot its goal by a rounding step, never more.
      const double cellX = kSide * (id % 10), cellY = kSide * (id / 10), slack = 1e-9;
      if (c->x() != cellX || c->y() > cellY + slack || c->y() < -300 - slack ||
          (settled && c->y() != cellY))
        return ::testing::AssertionFailure()
               << "cube " << id << " stands at (" << c->x() << ", " << c->y() << ")"
               << (settled ? " with no fall running" : "");
    }
    return ::testing::AssertionSuccess();
  }

  // The score is the sum of the groups removed since the last new game, and the display
  // shows its digits, one picture each, at x 520 (or 480 when it would not fit).
  ::testing::AssertionResult scoreShows() {
    if (game_->points != expectedPoints_)
      return ::testing::AssertionFailure()
             << "the score is " << game_->points << ", the groups removed make "
             << expectedPoints_;
    const std::string text = std::to_string(game_->points);
    const auto& digits = *game_->tf->numberSprite;
    if (digits.numChildren() != static_cast<int>(text.size()))
      return ::testing::AssertionFailure()
             << "the display holds " << digits.numChildren() << " digits for " << text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      auto picture = std::dynamic_pointer_cast<fw::Bitmap>(digits.getChildAt(static_cast<int>(i)));
      if (!picture || picture->bitmapData() !=
                          Assets::getBitmapData(std::string("assets/numbers/") + text[i] + ".png"))
        return ::testing::AssertionFailure() << "digit " << i << " of " << text << " is wrong";
    }
    const double want = 520 + game_->tf->width() > 600 ? 480 : 520;
    if (game_->tf->x() != want || game_->tf->y() != 5)
      return ::testing::AssertionFailure()
             << "the display stands at (" << game_->tf->x() << ", " << game_->tf->y() << ")";
    return ::testing::AssertionSuccess();
  }

  // With no fade running, a veil is either shown at full opacity with its panel, or
  // hidden at opacity 0.
  ::testing::AssertionResult veilAgrees(const char* name, const fw::Ptr<fw::Sprite>& veil,
                                        const fw::Ptr<fw::Sprite>& panel) {
    if (tween::Actuate::runningOn(veil.get()) > 0) return ::testing::AssertionSuccess();
    if (veil->visible() ? veil->alpha() != 1 : veil->alpha() != 0)
      return ::testing::AssertionFailure()
             << "the " << name << "'s veil rests " << (veil->visible() ? "shown" : "hidden")
             << " at alpha " << veil->alpha();
    if (veil->visible() && tween::Actuate::runningOn(panel.get()) == 0 &&
        (!panel->visible() || panel->alpha() != 1))
      return ::testing::AssertionFailure()
             << "the " << name << " rests shown with its panel at alpha " << panel->alpha()
             << (panel->visible() ? "" : ", hidden");
    return ::testing::AssertionSuccess();
  }

  // The start screen goes for good with the first game; the background comes with it.
  ::testing::AssertionResult screensAgree() {
    const bool start = game_->foreground->visible();
    if (start && startGone_)
      return ::testing::AssertionFailure() << "the start screen came back";
    startGone_ = !start;
    if (game_->background->visible() == start)
      return ::testing::AssertionFailure()
             << "the background is " << (start ? "shown under" : "hidden without")
             << " the start screen";
    return ::testing::AssertionSuccess();
  }

  // Tweens at most one per cube and two per veil; a timer for each dead move of this game
  // not yet followed by its "game_over"; display objects only change with the number of
  // digits shown.
  ::testing::AssertionResult nothingPilesUp() {
    const int tweens = tween::Actuate::running();
    const int timers = fw::FrameLoop::runningTimers();
    maxTweens_ = std::max(maxTweens_, tweens);
    maxTimers_ = std::max(maxTimers_, timers);
    if (tweens > kCubes + 4)
      return ::testing::AssertionFailure() << tweens << " tweens are running";
    if (timers != static_cast<int>(deadMoves_.size()))
      return ::testing::AssertionFailure()
             << timers << " timers run for " << deadMoves_.size() << " pending dead moves";
    const long objects = fw::DisplayObject::liveCount();
    const long digits = game_->tf->numberSprite->numChildren();
    if (objects != baseObjects_ + digits)
      return ::testing::AssertionFailure()
             << objects << " display objects live, " << baseObjects_ << " + " << digits
             << " digits expected";
    return ::testing::AssertionSuccess();
  }

  std::string where() const {
    std::ostringstream out;
    out << "at step " << step_ << " of the run with MELDORNS_SOAK_SEED=" << seed_
        << "; the last steps, oldest first:";
    const int n = static_cast<int>(last_.size());
    for (int i = std::max(0, step_ - n + 1); i <= step_ && i < steps_; ++i) {
      const Done& d = last_[static_cast<std::size_t>(i) % last_.size()];
      out << "\n  " << i << ": " << nameOf(d.act);
      if (d.act == Act::Advance)
        out << " " << d.ms << " ms";
      else if (d.act != Act::Leave)
        out << " at (" << d.x << ", " << d.y << ")";
    }
    return out.str();
  }

  const std::uint32_t seed_;
  const int steps_;
  std::mt19937 rng_;
  TestApp app_;
  fw::Ptr<Game> game_;
  std::unordered_map<const Cube*, int> original_;
  std::vector<fw::Ptr<fw::DisplayObject>> buttons_;  // start, menu items, overlay
  long baseObjects_ = 0;

  int step_ = 0;
  std::array<Done, 16> last_{};
  std::string problem_;
  int expectedPoints_ = 0;
  int movesThisStep_ = 0;
  bool fallingBefore_ = false, fadingBefore_ = false;
  bool startGone_ = false;
  std::deque<double> deadMoves_;  // clock times of dead moves whose "game_over" is due

  int starts_ = 0, moves_ = 0, newGames_ = 0, newGamesInFall_ = 0, newGamesInFade_ = 0,
      menuOpens_ = 0, gameOvers_ = 0, maxTweens_ = 0, maxTimers_ = 0;
};

TEST(Soak, RandomInputKeepsTheGameWhole) {
  const auto seed = static_cast<std::uint32_t>(fromEnv("MELDORNS_SOAK_SEED", 12345));
  const int steps = static_cast<int>(fromEnv("MELDORNS_SOAK_STEPS", 100000));
  std::printf("soak seed %u, %d steps\n", seed, steps);
  std::fflush(stdout);
  Soak soak(seed, steps);
  soak.run();
}

// The switch the long run uses: with drawing off, timers and tweens keep their frames
// and no frame is drawn until the picture is asked for.
TEST(Soak, DrawingOffKeepsTheLoopAndDrawsOnDemand) {
  TestApp app;
  auto& host = app.host();
  Game& game = *theGame();
  host.setDrawing(false);
  const int drawn = host.framesRendered();
  host.click(300, 395);  // the start button: the overlay fades out in 0.2 s
  host.advance(100);
  const double halfway = game.gameOverSprite->bg->alpha();
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 1);
  host.advance(150);
  EXPECT_FALSE(game.gameOverSprite->bg->visible());
  EXPECT_EQ(host.framesRendered(), drawn);
  // The picture is drawn when asked for, once.
  const std::uint32_t corner = host.pixel(0, 799);
  EXPECT_EQ(host.framesRendered(), drawn + 1);
  EXPECT_EQ(host.pixel(0, 799), corner);
  EXPECT_EQ(host.framesRendered(), drawn + 1);
}

}  // namespace
