// The cost of loading the game's pictures: fw::BitmapData::load through the platform's PNG
// decoder, for each of the eight pictures the game loads before its first frame, and for
// all eight together as start-up loads them.
//
// Run it from the repository root, where assets/ is; elsewhere every benchmark is skipped
// with a message saying so.
//
// Start-up decodes each picture into memory the process has never touched, and the
// page faults on that memory are a good part of the cost. glibc would otherwise serve
// every iteration after the first from memory it kept, so the benchmarks set the allocator
// up as the game does (platform::tuneMemory): each large buffer is mapped afresh, and
// faulted in afresh, every time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/BitmapData.h"
#include "platform/Memory.h"
#include "platform/PngCodec.h"

namespace {

// What the game loads before its first frame, in the order it loads them.
const std::vector<std::string>& startupPictures() {
  static const std::vector<std::string> paths = {
      "assets/background.png", "assets/foreground.png", "assets/menuItem.png",
      "assets/gameOver.png",   "assets/cube.png",       "assets/menu.png",
      "assets/score.png",      "assets/numbers/0.png"};
  return paths;
}

// Installs the decoder once; false (and the benchmark skipped) away from the repo root.
bool ready(benchmark::State& state) {
  static const bool installed = [] {
    platform::tuneMemory();  // as the game does: see the top of the file
    platform::installImageDecoder();
    return true;
  }();
  (void)installed;
  for (const std::string& path : startupPictures())
    if (!std::filesystem::is_regular_file(path)) {
      state.SkipWithError(("cannot find " + path +
                           ": run decode_bench from the repository root")
                              .c_str());
      return false;
    }
  return true;
}

void BM_LoadPicture(benchmark::State& state, const std::string& path) {
  if (!ready(state)) return;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    std::shared_ptr<fw::BitmapData> data = fw::BitmapData::load(path);
    if (data->empty()) {
      state.SkipWithError(("cannot decode " + path).c_str());
      return;
    }
    benchmark::DoNotOptimize(data->pixels().data());
    pixels = static_cast<std::int64_t>(data->pixels().size());
  }
  state.SetBytesProcessed(state.iterations() * pixels *
                          static_cast<std::int64_t>(sizeof(std::uint32_t)));
  state.counters["pixels"] = static_cast<double>(pixels);
}

void BM_LoadStartupPictures(benchmark::State& state) {
  if (!ready(state)) return;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    // Kept until all are loaded, as the game keeps them.
    std::vector<std::shared_ptr<fw::BitmapData>> loaded;
    loaded.reserve(startupPictures().size());
    pixels = 0;
    for (const std::string& path : startupPictures()) {
      loaded.push_back(fw::BitmapData::load(path));
      pixels += static_cast<std::int64_t>(loaded.back()->pixels().size());
    }
    benchmark::DoNotOptimize(loaded.data());
  }
  state.SetBytesProcessed(state.iterations() * pixels *
                          static_cast<std::int64_t>(sizeof(std::uint32_t)));
  state.counters["pixels"] = static_cast<double>(pixels);
}

}  // namespace

BENCHMARK_CAPTURE(BM_LoadPicture, background, std::string("assets/background.png"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPicture, foreground, std::string("assets/foreground.png"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPicture, menuItem, std::string("assets/menuItem.png"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPicture, gameOver, std::string("assets/gameOver.png"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPicture, cube, std::string("assets/cube.png"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPicture, menu, std::string("assets/menu.png"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPicture, score, std::string("assets/score.png"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadPicture, digit, std::string("assets/numbers/0.png"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadStartupPictures)->Unit(benchmark::kMicrosecond);
