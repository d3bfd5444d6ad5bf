#pragma once
// The board alone on a headless stage: the statics Main records at start-up, a holder
// sprite on the stage that hears the board's events, and the grid built on it. No game
// screen. Helpers colour the board into patterns and click cubes through the real input
// path at stage coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Statics.h"
#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "board/CubeStrategy.h"
#include "framework/Lib.h"
#include "framework/Stage.h"
#include "platform/HeadlessHost.h"
#include "tween/Actuate.h"
#include "utils/RandomNumber.h"

namespace boardtest {

// Seeds the source so that its next draw is `r`: the new state r << 16 has r in bits
// 16 to 30, and the seed is that state taken one step back.
inline void seedForNext(int r) {
  constexpr std::uint32_t a = 214013u, c = 2531011u;
  // The inverse of the odd multiplier modulo 2^32 (each Newton step doubles the bits).
  std::uint32_t inv = a;
  for (int i = 0; i < 5; ++i) inv *= 2u - a * inv;
  RandomSource::seed(((static_cast<std::uint32_t>(r) << 16) - c) * inv);
}

// Colours that no repaint gives: only test patterns use them, so a pattern's groups are
// exactly the ones the test paints.
constexpr int kMarker = 0x1000000;
constexpr int kOther = 0x2000000;

inline fw::Ptr<Cube> cube(int id) { return CubeBuilder::cubes.at(static_cast<std::size_t>(id)); }

inline std::vector<int> ids(const std::vector<fw::Ptr<Cube>>& cubes) {
  std::vector<int> out;
  for (const auto& c : cubes) out.push_back(c ? c->cubeId : -1);
  return out;
}

// Every cube in a colour of its own: no two neighbours match anywhere.
inline void paintUnique() {
  for (const auto& c : CubeBuilder::cubes) c->groupId = 0x4000000 + c->cubeId;
}

inline void paint(std::initializer_list<int> cells, int colour) {
  for (int id : cells) cube(id)->groupId = colour;
}

// The board's bookkeeping: every slot holds the cube of that id, each cube once, all
// visible; with no fall running, every cube also stands at its cell.
inline ::testing::AssertionResult boardIsConsistent() {
  const auto& cubes = CubeBuilder::cubes;
  if (cubes.size() != static_cast<std::size_t>(CubeBuilder::ROWS * 10))
    return ::testing::AssertionFailure()
           << cubes.size() << " cubes for " << CubeBuilder::ROWS << " rows";
  std::set<const Cube*> seen;
  bool settled = tween::Actuate::running() == 0;
  for (int id = 0; id < static_cast<int>(cubes.size()); ++id) {
    const Cube* c = cubes[static_cast<std::size_t>(id)].get();
    if (!c) return ::testing::AssertionFailure() << "slot " << id << " is empty";
    if (!seen.insert(c).second)
      return ::testing::AssertionFailure() << "slot " << id << " repeats a cube";
    if (c->cubeId != id || c->columnId != id % 10 || c->rowId != id / 10)
      return ::testing::AssertionFailure()
             << "slot " << id << " holds a cube labelled " << c->cubeId << " (column "
             << c->columnId << ", row " << c->rowId << ")";
    if (!c->visible()) return ::testing::AssertionFailure() << "cube " << id << " is hidden";
    // Within a billionth of a pixel: a picture stretched to the side may measure a
    // rounding error over it.
    if (settled && (std::abs(c->x() - c->w * (id % 10)) > 1e-9 ||
                    std::abs(c->y() - c->w * (id / 10)) > 1e-9))
      return ::testing::AssertionFailure()
             << "cube " << id << " stands at (" << c->x() << ", " << c->y() << ")";
  }
  return ::testing::AssertionSuccess();
}

// No fall runs any more, and every cube stands at its cell.
inline ::testing::AssertionResult boardHasSettled() {
  if (int n = tween::Actuate::running(); n != 0)
    return ::testing::AssertionFailure() << n << " falls are still running";
  return boardIsConsistent();
}

// One board event as the holder heard it, with the state of the board at that moment.
struct Heard {
  std::string type;
  double at;               // the host's clock
  std::vector<int> group;  // ids in CubeStrategy::sameGroupCubeArray
  int tweens;              // falls running
  std::vector<const Cube*> board;
  const fw::EventDispatcher* target;
  bool bubbles;
};

class BoardWorld {
 public:
  struct Options {
    int width = 600;
    int height = 800;
    // The size Main records, when it is to differ from the live stage.
    std::optional<int> recordedWidth;
    std::optional<int> recordedHeight;
    bool build = true;
    std::uint32_t seed = 20261216;
  };
  // The standard stage with the statics recorded but no grid built.
  static Options unbuilt() {
    Options o;
    o.build = false;
    return o;
  }

  BoardWorld() : BoardWorld(Options{}) {}
  explicit BoardWorld(Options o) {
    platform::HeadlessHost::resetFramework();
    initializeStatics();
    RandomSource::seed(o.seed);
    host_ = std::make_unique<platform::HeadlessHost>();
    fw::Lib::create(
        [&] {
          Main::stage = fw::Lib::stage();
          Main::stageWidth = o.recordedWidth.value_or(Main::stage->stageWidth());
          Main::stageHeight = o.recordedHeight.value_or(Main::stage->stageHeight());
          holder = std::make_shared<fw::Sprite>();
          Main::stage->addChild(holder);
          for (const char* type : {"count_points", "game_over"})
            holder->addEventListener(type, [this](fw::Event& e) { hear(e); });
          if (o.build) CubeBuilder::instance()->createCubes(holder);
        },
        o.width, o.height, 60, 0xFFFFFF, 12, "Mel-dorns", nullptr);
  }
  ~BoardWorld() {
    initializeStatics();
    platform::HeadlessHost::resetFramework();
    host_.reset();
  }
  BoardWorld(const BoardWorld&) = delete;
  BoardWorld& operator=(const BoardWorld&) = delete;

  platform::HeadlessHost& host() { return *host_; }

  // A click at the middle of the cube where it stands on screen now.
  void clickCube(const fw::Ptr<Cube>& c) {
    double half = c->w / 2.0;
    host_->click(static_cast<int>(std::floor(holder->x() + c->x() + half)),
                 static_cast<int>(std::floor(holder->y() + c->y() + half)));
  }
  void clickCube(int id) { clickCube(cube(id)); }

  // Tweens advance on frames only, so a fall ends on the first frame at or after its
  // 0.5 s: this runs one frame past that.
  static constexpr double kFrameMs = 1000.0 / 60;
  void settle() { host_->advance(500 + kFrameMs); }

  int count(const std::string& type) const {
    int n = 0;
    for (const auto& h : heard) n += h.type == type;
    return n;
  }

  fw::Ptr<fw::Sprite> holder;
  std::vector<Heard> heard;

 private:
  void hear(fw::Event& e) {
    std::vector<const Cube*> board;
    for (const auto& c : CubeBuilder::cubes) board.push_back(c.get());
    heard.push_back(Heard{e.type, host_->now(), ids(CubeStrategy::sameGroupCubeArray),
                          tween::Actuate::running(), std::move(board), e.target, e.bubbles});
  }

  std::unique_ptr<platform::HeadlessHost> host_;
};

}  // namespace boardtest
