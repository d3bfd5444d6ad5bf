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

bool WindowLoop::wait(double untilMs) {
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

// What the display has sent is read into SDL's queue once, and counted: events that come
// in while this frame delivers wait for the next one.
void WindowLoop::takeArrived() {
  SDL_PumpEvents();
  const int queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  arrived_ = std::max(queued, 0);
}

fw::LoopBackEnd::Input WindowLoop::deliverNext() {
  SDL_Event event;
  // Taken without pumping, so that nothing that came later slips in ahead of its turn.
  if (arrived_ == 0 || SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1)
    return Input::Done;
  --arrived_;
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
