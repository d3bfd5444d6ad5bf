// One full frame of the busiest scene, drawn headless at 600 x 800: every cube of the
// board falling after a whole bottom row was removed, under the corner menu's veil
// fading in. The scene is set up once; only drawing the frame is timed.
// And the frames drawn while nothing moves: there should be none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/ApplicationMain.h"
#include "app/Main.h"
#include "app/Statics.h"
#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "framework/Stage.h"
#include "platform/HeadlessHost.h"
#include "platform/PixelFormats.h"
#include "support/TestApp.h"
#include "tween/Actuate.h"
#include "ui/Game.h"
#include "utils/RandomNumber.h"

namespace {

class BusyScene {
 public:
  BusyScene() {
    platform::HeadlessHost::resetFramework();
    initializeStatics();
    RandomSource::seed(20261216);
    host = std::make_unique<platform::HeadlessHost>();
    ApplicationMain::main();

    host->click(300, 395);  // start
    host->advance(250);
    // One colour along the bottom row: a group of ten, so every column sinks.
    for (int c = 0; c < 10; ++c) {
      auto& cube = CubeBuilder::cubes.at(static_cast<std::size_t>(13 * 10 + c));
      cube->groupId = 0x0A0A0A;
    }
    host->click(70 + 23, 78 + 13 * 46 + 23);
    host->click(575, 775);  // the menu's veil starts fading in
    host->advance(100);     // mid-fall, mid-fade
  }
  ~BusyScene() {
    initializeStatics();
    platform::HeadlessHost::resetFramework();
    host.reset();
  }

  // Draws the whole frame (SDL's queue flushed) and reads one pixel of it.
  std::uint32_t drawFrame() {
    fw::Stage::markDirty();
    return host->pixel(0, 0);
  }

  std::unique_ptr<platform::HeadlessHost> host;
};

// The frozen scene: rasterized drawings are reused as in a frame where nothing moved by
// a fraction of a pixel.
void BM_BusiestFrame(benchmark::State& state) {
  BusyScene scene;
  if (tween::Actuate::running() < 140) state.SkipWithError("the scene is not falling");
  for (auto _ : state) benchmark::DoNotOptimize(scene.drawFrame());
}
BENCHMARK(BM_BusiestFrame)->Unit(benchmark::kMicrosecond);

// As during the fall: every cube stands a fraction of a pixel elsewhere in each frame.
void BM_BusiestFrameMoving(benchmark::State& state) {
  BusyScene scene;
  if (tween::Actuate::running() < 140) state.SkipWithError("the scene is not falling");
  double step = 0.37;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& cube : CubeBuilder::cubes) cube->setY(cube->y() + step);
    step = -step;
    state.ResumeTiming();
    benchmark::DoNotOptimize(scene.drawFrame());
  }
}
BENCHMARK(BM_BusiestFrameMoving)->Unit(benchmark::kMicrosecond);

// What a 16-bit screen adds to each frame: the frame composed at 8 bits a channel is
// converted once into the window surface's 5 and 6 bits.
void BM_ConvertFrameTo16Bits(benchmark::State& state) {
  platform::ConvertedFrame frame;
  std::uint32_t* px = frame.frame(600, 800);
  for (int i = 0; i < 600 * 800; ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>(i) * 2654435761u >> 8;
  std::vector<std::uint16_t> surface(600 * 800);
  for (auto _ : state) {
    frame.convertInto(surface.data(), 600 * 2, PIXMAN_r5g6b5);
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_ConvertFrameTo16Bits)->Unit(benchmark::kMicrosecond);

// A started game left alone: once the cubes have landed and the start screen's fades are
// over, five seconds pass with nothing changing. "frames" counts the frames drawn in
// those five seconds (the time is that of running the idle loop's timers).
void BM_IdleFrames(benchmark::State& state) {
  TestApp app;
  platform::HeadlessHost& host = app.host();
  host.click(300, 395);  // start
  host.advance(5000);    // everything settles
  if (tween::Actuate::running() != 0) state.SkipWithError("the game does not come to rest");
  const int before = host.framesRendered();
  for (auto _ : state) host.advance(5000);
  state.counters["frames"] =
      benchmark::Counter(host.framesRendered() - before, benchmark::Counter::kAvgIterations);
}
// Ten stretches of five seconds: a game that kept drawing would make each one cost up to
// 300 frames.
BENCHMARK(BM_IdleFrames)->Unit(benchmark::kMicrosecond)->Iterations(10);

}  // namespace
