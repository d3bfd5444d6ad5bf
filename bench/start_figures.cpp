// The game started headless from the working folder, for the figures of
// bench/hostile_figures.sh: the time from the start of the process's main to the first
// frame drawn (every start-up picture loaded and decoded by then), whether the start
// button then starts a game, and the peak resident memory of the whole run.
//
//   start_figures    (in a folder that holds the game's assets/, broken as you like)
//
// Prints one line: "first_frame_ms=<ms> started=<yes|no> peak_mb=<MB>".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "app/Main.h"
#include "framework/DisplayObject.h"
#include "support/TestApp.h"
#include "ui/Game.h"

int main() {
  const auto start = std::chrono::steady_clock::now();
  bool started = false;
  double firstFrameMs = 0;
  {
    TestApp app;  // builds the game and draws its first frame, as the window would
    firstFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    auto game = std::dynamic_pointer_cast<Game>(Main::stage->getChildAt(Main::stage->numChildren() - 1));
    // The start button's middle, wherever the start picture put it.
    const fw::DisplayObject& button = *game->foreground->getChildAt(1);
    fw::Rect r = button.localBounds();
    for (const fw::DisplayObject* o = &button; o && o->parent(); o = o->parent())
      r = fw::Transform{}.then(o->x(), o->y(), o->scaleX(), o->scaleY()).apply(r);
    app.host().click(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y + r.height / 2));
    app.host().advance(250);
    started = game && !game->foreground->visible() && game->background->visible();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("first_frame_ms=%.0f started=%s peak_mb=%.0f\n", firstFrameMs, started ? "yes" : "no",
              static_cast<double>(usage.ru_maxrss) / 1024);
  return 0;
}
