#pragma once
// Puts composed frames on the screen of an SDL window: it lends the compositor the frame
// buffer to draw into (begin), then shows what was drawn (finish).
#include <SDL.h>

#include <memory>

#include "platform/Compositor.h"

namespace platform {

class Presenter {
 public:
  virtual ~Presenter() = default;

  // The buffer for the next frame, the window's current size; false when there is none
  // to be had (then finish() shows nothing).
  virtual bool begin(FrameTarget& target) = 0;
  virtual void finish() = 0;
  // The renderer lost its textures (a GPU reset): the next begin() makes them again.
  virtual void lost() {}

  // Into the window surface, shown with SDL_UpdateWindowSurface: no GL at all. Null when
  // the surface cannot be had or has a pixel layout the compositor does not write.
  static std::unique_ptr<Presenter> windowSurface(SDL_Window* window);
  // Into a streaming texture of an SDL renderer made with `flags`, copied to the window
  // and presented. Null when SDL cannot make that renderer.
  static std::unique_ptr<Presenter> texture(SDL_Window* window, Uint32 flags);
};

}  // namespace platform
