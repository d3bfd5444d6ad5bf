// The yardstick for process_bench: an SDL2 window opened the way the game opens its own
// (video subsystem, 600x800, resizable), filled with white and presented once, then
// asleep in SDL_WaitEvent until it is closed. Whatever the game costs beyond this program
// is the game's own.
//
// SDL_RENDER_DRIVER=software presents as the game does where the CPU draws: into the
// window surface, with no GL library loaded. Otherwise it presents through SDL's
// accelerated renderer (GL), falling back to its software renderer, without vsync.
//
//   bare_window        exits 0 when the window is closed, 1 when SDL fails
#include <SDL.h>

#include <cstdio>
#include <cstring>

int main(int, char**) {
  const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
  const bool surface = driver && SDL_strcasecmp(driver, "software") == 0;
  if (surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_window: SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Mel-dorns bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 600, 800,
                                        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!window) {
    std::fprintf(stderr, "bare_window: SDL_CreateWindow: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_Renderer* renderer = nullptr;
  if (surface) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s || SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255)) != 0 ||
        SDL_UpdateWindowSurface(window) != 0) {
      std::fprintf(stderr, "bare_window: window surface: %s\n", SDL_GetError());
      SDL_DestroyWindow(window);
      SDL_Quit();
      return 1;
    }
  } else {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
      std::fprintf(stderr, "bare_window: SDL_CreateRenderer: %s\n", SDL_GetError());
      SDL_DestroyWindow(window);
      SDL_Quit();
      return 1;
    }
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  }

  // Only a close ends the wait; nothing is drawn again, not even on an expose, so that
  // every frame a measurement sees beyond the first is the window system's, not ours.
  int code = 0;
  for (;;) {
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) {
      std::fprintf(stderr, "bare_window: SDL_WaitEvent: %s\n", SDL_GetError());
      code = 1;
      break;
    }
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) break;
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return code;
}
