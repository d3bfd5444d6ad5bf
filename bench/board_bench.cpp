// The cost of the board's rules on the standard 600 by 800 board (140 cubes), headless.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/Main.h"
#include "app/Statics.h"
#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "board/CubeStrategy.h"
#include "framework/Event.h"
#include "framework/Lib.h"
#include "framework/Stage.h"
#include "platform/HeadlessHost.h"
#include "tween/Actuate.h"
#include "utils/RandomNumber.h"

namespace {

// The board alone on a headless stage, with a score listener on the holder as the game
// screen has one.
class Board {
 public:
  Board() {
    platform::HeadlessHost::resetFramework();
    initializeStatics();
    host_ = std::make_unique<platform::HeadlessHost>();
    fw::Lib::create(
        [this] {
          Main::stage = fw::Lib::stage();
          Main::stageWidth = Main::stage->stageWidth();
          Main::stageHeight = Main::stage->stageHeight();
          holder = std::make_shared<fw::Sprite>();
          Main::stage->addChild(holder);
          holder->addEventListener("count_points", [this](fw::Event&) {
            score += static_cast<long>(CubeStrategy::sameGroupCubeArray.size());
          });
          CubeBuilder::instance()->createCubes(holder);
        },
        600, 800, 60, 0xFFFFFF, 12, "Mel-dorns", nullptr);
  }
  ~Board() {
    initializeStatics();
    platform::HeadlessHost::resetFramework();
  }

  // Colours in which no two neighbours match: (2 * row + column) % 5 differs by 1 or 4
  // across a column border and by 2 or 3 across a row border.
  static void paintDead() {
    for (const auto& c : CubeBuilder::cubes)
      c->groupId = Cube::COLORS[static_cast<std::size_t>((2 * c->rowId + c->columnId) % 5)];
  }

  fw::Ptr<fw::Sprite> holder;
  long score = 0;

 private:
  std::unique_ptr<platform::HeadlessHost> host_;
};

// One accepted move, from the click listener on: the search, "count_points", 14 falls
// set up in two columns, the recoloured cubes and the end check, on a board of random
// colours (the same board every time: the source is seeded before each new game).
void BM_AcceptedMove(benchmark::State& state) {
  Board board;
  auto builder = CubeBuilder::instance();
  for (auto _ : state) {
    state.PauseTiming();
    RandomSource::seed(4242);
    builder->play();
    for (int id : {63, 64, 53})
      CubeBuilder::cubes[static_cast<std::size_t>(id)]->groupId = 0x1000000;
    fw::MouseEvent click(fw::MouseEvent::CLICK);
    click.currentTarget = CubeBuilder::cubes[63].get();
    state.ResumeTiming();
    builder->click(click);
  }
  benchmark::DoNotOptimize(board.score);
  state.counters["falls"] = tween::Actuate::running();
}
BENCHMARK(BM_AcceptedMove);

// The end check on a board with no group of three: all 70 probes, then the game-over
// timer.
void BM_EndCheckDeadBoard(benchmark::State& state) {
  Board board;
  Board::paintDead();
  auto builder = CubeBuilder::instance();
  for (auto _ : state) {
    bool found = builder->checkGame();
    benchmark::DoNotOptimize(found);
    state.PauseTiming();
    CubeBuilder::stopGameOverTimers();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EndCheckDeadBoard);

// The same 70 searches without the timer or the pauses around it.
void BM_SeventySearchesDeadBoard(benchmark::State& state) {
  Board board;
  Board::paintDead();
  auto builder = CubeBuilder::instance();
  for (auto _ : state) {
    for (int i = 0; i < CubeBuilder::ROWS; ++i)
      for (int j = i % 2; j < 10; j += 2)
        builder->prepareSameGroupCube(CubeBuilder::cubes[static_cast<std::size_t>(i * 10 + j)]);
    benchmark::DoNotOptimize(CubeStrategy::sameGroupCubeArray.data());
  }
}
BENCHMARK(BM_SeventySearchesDeadBoard);

// A worst-case search: the whole board one colour, 140 cubes deep.
void BM_SearchWholeBoard(benchmark::State& state) {
  Board board;
  for (const auto& c : CubeBuilder::cubes) c->groupId = 0xFF0000;
  auto builder = CubeBuilder::instance();
  for (auto _ : state) {
    builder->prepareSameGroupCube(CubeBuilder::cubes[77]);
    benchmark::DoNotOptimize(CubeStrategy::sameGroupCubeArray.data());
  }
}
BENCHMARK(BM_SearchWholeBoard);

}  // namespace
