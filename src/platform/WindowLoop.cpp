#include "WindowLoop.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/Error.h"
#include "framework/Stage.h"
#include "platform/Compositor.h"
#include "platform/Presenter.h"
#include "platform/SdlEvents.h"

namespace platform {

namespace {
// The longest single wait for a due time; waking early only costs a look at the clock.
constexpr double kMaxWaitMs = 1000;
}  // namespace

WindowLoop::WindowLoop(fw::Stage& stage, Presenter& presenter, Compositor& compositor)
    : stage_(stage), presenter_(presenter), compositor_(compositor) {
  // SDL would capture the mouse on every press and let it go on every release, each a
  // round trip to the X server inside its reading of the display: under a flood of
  // clicks that reading alone took seconds. The display already keeps a pressed
  // button's motion and release for the window it was pressed in (X11's implicit grab,
  // Wayland's pointer focus).
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
}

bool WindowLoop::wait(double untilMs) {
  if (queued_ > 0) return true;
  // Each way of waiting reads the display first.
  read_ = true;
  if (untilMs == fw::FrameLoop::NEVER) {
    if (!SDL_WaitEvent(nullptr))
      throw fw::Error(std::string("Lost the connection to the display (") + SDL_GetError() + ")");
    return true;
  }
  const double left = untilMs - fw::FrameLoop::now();
  if (left > 0)
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(std::min(left, kMaxWaitMs)))) == 1;
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

// The display is read again only once everything read from it before is delivered: what
// SDL has queued came first, and a frame that finds it waiting takes it, not more.
void WindowLoop::takeArrived() {
  if (queued_ > 0) return;
  if (!read_) SDL_PumpEvents();
  read_ = false;
  queued_ = std::max(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

fw::LoopBackEnd::Input WindowLoop::deliverNext() {
  SDL_Event event;
  // Taken without reading the display, so that nothing that came later slips in ahead.
  if (queued_ == 0) return Input::Done;
  if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) {
    queued_ = 0;
    return Input::Done;
  }
  --queued_;
  switch (deliverEvent(stage_, event)) {
    case EventOutcome::Quit:
      return Input::Quit;
    case EventOutcome::TexturesLost:
      presenter_.lost();
      break;
    case EventOutcome::Handled:
      break;
  }
  return Input::Delivered;
}

void WindowLoop::draw() {
  FrameTarget target;
  // Without a buffer nothing is drawn, but the frame counts as done.
  compositor_.setTarget(presenter_.begin(target) ? target : FrameTarget{});
  stage_.render(compositor_);
  presenter_.finish();
}

}  // namespace platform
