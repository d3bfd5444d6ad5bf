#include "SdlHost.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "framework/Error.h"
#include "framework/FrameLoop.h"
#include "framework/Stage.h"
#include "platform/Compositor.h"
#include "platform/Presenter.h"
#include "platform/RenderPath.h"
#include "platform/SdlEvents.h"
#include "platform/StaleWakeups.h"
#include "platform/VideoStart.h"

namespace platform {

namespace {

struct SdlSession {
  SdlSession() {
    // SDL 2.28 and later read SDL_LOGGING themselves; the line that names the way frames
    // reach the window is in the render category.
    SDL_version linked;
    SDL_GetVersion(&linked);
    if (SDL_VERSIONNUM(linked.major, linked.minor, linked.patch) < SDL_VERSIONNUM(2, 28, 0))
      if (std::optional<SDL_LogPriority> p = renderLogPriority(SDL_getenv("SDL_LOGGING")))
        SDL_LogSetPriority(SDL_LOG_CATEGORY_RENDER, *p);
    // Video alone: the game sets no SDL timers, and a timer thread refused (a process
    // limit, little memory) is no reason not to play.
    startVideo();
  }
  ~SdlSession() { SDL_Quit(); }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

 private:
  // Before SDL's video starts: SDL chains its own X error handler to the one installed
  // then, and puts that one back before it closes its connections.
  StaleWakeupsIgnored quiet_;
};

struct WindowDestroy {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

double frameInterval(const fw::Stage& stage) {
  double fps = stage.frameRate();
  return (fps > 0 && std::isfinite(fps)) ? 1000.0 / fps : 1000.0 / 60.0;
}

// The longest single wait for a due time; waking early only costs a look at the clock.
constexpr double kMaxWaitMs = 1000;

}  // namespace

void SdlHost::run(const fw::WindowSettings& settings, const std::function<void()>& onReady) {
  // The window surface is to be the CPU's own memory, not a GL texture SDL would put
  // behind it (which loads the whole GL stack).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SdlSession session;
  const PresentPlan plan = choosePresentPlan(gatherDisplayFacts((settings.flags & fw::Lib::HARDWARE) != 0));

  Uint32 windowFlags = SDL_WINDOW_SHOWN;
  if (settings.flags & fw::Lib::RESIZABLE) windowFlags |= SDL_WINDOW_RESIZABLE;
  if (settings.flags & fw::Lib::BORDERLESS) windowFlags |= SDL_WINDOW_BORDERLESS;
  if (settings.flags & fw::Lib::FULLSCREEN) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  auto makeWindow = [&](Uint32 flags) {
    return std::unique_ptr<SDL_Window, WindowDestroy>(SDL_CreateWindow(
        settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings.width, settings.height, flags));
  };
  // Made for GL from the start when GL comes first, so that SDL need not make the window
  // again for it; without, where no visual of the display suits GL.
  std::unique_ptr<SDL_Window, WindowDestroy> window =
      makeWindow(windowFlags | (plan.openglWindow ? SDL_WINDOW_OPENGL : 0));
  if (!window && plan.openglWindow) window = makeWindow(windowFlags);
  if (!window)
    throw fw::Error(std::string("Cannot open the game window (") + SDL_GetError() + ")");

  const std::unique_ptr<Presenter> presenter = Presenter::open(window.get(), plan);
  Compositor compositor;

  const Uint64 start = SDL_GetPerformanceCounter();
  const double ticksPerMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
  fw::FrameLoop::setClock([start, ticksPerMs] {
    return static_cast<double>(SDL_GetPerformanceCounter() - start) / ticksPerMs;
  });

  fw::Ptr<fw::Stage> stage = fw::Lib::createStage(settings);
  auto present = [&] {
    FrameTarget target;
    // Without a buffer nothing is drawn, but the frame counts as done.
    compositor.setTarget(presenter->begin(target) ? target : FrameTarget{});
    stage->render(compositor);
    presenter->finish();
  };
  // The empty stage first: the window shows its background colour at once, while the
  // game is built.
  present();
  onReady();
  present();
  double lastFrame = fw::FrameLoop::now();

  for (;;) {
    const double interval = frameInterval(*stage);
    double due = fw::FrameLoop::nextDue(interval);
    // A changed picture is shown as soon as the frame rate allows.
    if (fw::Stage::dirty()) due = std::min(due, lastFrame + interval);

    SDL_Event event;
    int got;
    double now = fw::FrameLoop::now();
    if (due == fw::FrameLoop::NEVER) {
      got = SDL_WaitEvent(&event);
      if (!got)
        throw fw::Error(std::string("Lost the connection to the display (") + SDL_GetError() + ")");
    } else if (due > now) {
      const double wait = std::min(due - now, kMaxWaitMs);
      got = SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(wait)));
    } else {
      got = SDL_PollEvent(&event);
    }

    bool quit = false;
    for (; got; got = SDL_PollEvent(&event)) {
      switch (deliverEvent(*stage, event)) {
        case EventOutcome::Quit:
          quit = true;
          break;
        case EventOutcome::TexturesLost:
          presenter->lost();
          break;
        case EventOutcome::Handled:
          break;
      }
    }
    if (quit) break;

    now = fw::FrameLoop::now();
    if (now >= fw::FrameLoop::nextDue(interval)) fw::FrameLoop::runDue(interval);
    if (fw::Stage::dirty() && now >= lastFrame + interval) {
      present();
      // Frames keep their cadence, as the frame loop's ticks do: one that comes a little
      // late (a wake-up rounded to the millisecond) does not push the next ones back.
      lastFrame = now - (lastFrame + interval) < interval ? lastFrame + interval : now;
    }
  }
}

}  // namespace platform
