#include "SdlHost.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "framework/Error.h"
#include "framework/FrameLoop.h"
#include "framework/Stage.h"
#include "platform/Compositor.h"
#include "platform/Presenter.h"
#include "platform/RenderPath.h"
#include "platform/StaleWakeups.h"
#include "platform/WindowLoop.h"

namespace platform {

namespace {

struct SdlSession {
  SdlSession() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw fw::Error(std::string("Cannot open the game window: no display available (") +
                      SDL_GetError() + ")");
    // Without a display SDL quietly starts a driver that shows nothing; the game would
    // then run invisibly. Accept those drivers only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 ||
                                std::strcmp(driver, "dummy") == 0);
    if (invisible && !(asked && *asked)) {
      std::string name = driver;
      SDL_Quit();
      throw fw::Error("Cannot open the game window: no display available (SDL could start "
                      "only its \"" + name + "\" video driver)");
    }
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
  const bool gpu = chooseRenderPath((settings.flags & fw::Lib::HARDWARE) != 0) == RenderPath::Gpu;

  Uint32 windowFlags = SDL_WINDOW_SHOWN;
  if (settings.flags & fw::Lib::RESIZABLE) windowFlags |= SDL_WINDOW_RESIZABLE;
  if (settings.flags & fw::Lib::BORDERLESS) windowFlags |= SDL_WINDOW_BORDERLESS;
  if (settings.flags & fw::Lib::FULLSCREEN) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Made for GL from the start, so that SDL need not make the window again for it.
  if (gpu) windowFlags |= SDL_WINDOW_OPENGL;
  std::unique_ptr<SDL_Window, WindowDestroy> window(
      SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       settings.width, settings.height, windowFlags));
  if (!window)
    throw fw::Error(std::string("Cannot open the game window (") + SDL_GetError() + ")");

  std::unique_ptr<Presenter> presenter;
  if (gpu) presenter = Presenter::texture(window.get(), SDL_RENDERER_ACCELERATED);
  if (!presenter) presenter = Presenter::windowSurface(window.get());
  // A window surface of a layout the compositor does not write: SDL converts.
  if (!presenter) presenter = Presenter::texture(window.get(), SDL_RENDERER_SOFTWARE);
  if (!presenter)
    throw fw::Error(std::string("Cannot draw in the game window (") + SDL_GetError() + ")");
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
