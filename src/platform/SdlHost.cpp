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
#include "platform/StaleWakeups.h"
#include "platform/VideoStart.h"
#include "platform/WindowLoop.h"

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
  WindowLoop loop(*stage, *presenter, compositor);
  // The empty stage first: the window shows its background colour at once, while the
  // game is built.
  loop.draw();
  onReady();
  loop.draw();
  fw::FrameLoop::frameDrawn();
  fw::FrameLoop::run(*stage, loop);
}

}  // namespace platform
