#pragma once
// The game window's side of the frame loop (fw::FrameLoop::run): waiting in SDL's event
// queue, handing its events to the stage a frame's share at a time, and drawing frames
// with the compositor into the presenter.
#include "framework/FrameLoop.h"

namespace fw {
class Stage;
}

namespace platform {

class Compositor;
class Presenter;

class WindowLoop final : public fw::LoopBackEnd {
 public:
  // Call it once SDL's video has started.
  WindowLoop(fw::Stage& stage, Presenter& presenter, Compositor& compositor);

  // Throws fw::Error when SDL loses the display while waiting for input alone.
  bool wait(double untilMs) override;
  void takeArrived() override;
  Input deliverNext() override;
  void draw() override;

 private:
  fw::Stage& stage_;
  Presenter& presenter_;
  Compositor& compositor_;
  int queued_ = 0;     // events read from the display into SDL's queue and not yet delivered
  bool read_ = false;  // the display was read by this frame's wait
};

}  // namespace platform
