#pragma once
// Puts composed frames on the screen of an SDL window: it lends the compositor the frame
// buffer to draw into (begin), then shows what was drawn (finish). Which way it shows
// them is chosen once, by open(); the rest of the host never asks.
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/Compositor.h"
#include "platform/RenderPath.h"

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

  // Tries the plan's ways on `window` in order and returns the first that works, with one
  // line in SDL's render log naming it and why (shown when the user turns SDL's logging
  // on), and one line on standard error when SDL_RENDER_DRIVER asked for a way that could
  // not be had. Should a frame of some later window size be beyond what can be had (a
  // window larger than memory allows), one line says so and the window goes back to the
  // last size that worked. Throws fw::Error, naming what each way said, when none works.
  static std::unique_ptr<Presenter> open(SDL_Window* window, const PresentPlan& plan);

  // One way. Null, with SDL's error set, when it cannot be had on this window; it then
  // leaves nothing attached to the window that would stand in the next one's way.
  static std::unique_ptr<Presenter> make(SDL_Window* window, const PresentWay& way);
};

}  // namespace platform
