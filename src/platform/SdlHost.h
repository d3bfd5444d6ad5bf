#pragma once
// The game window: an SDL2 window whose frames the compositor draws and a presenter shows
// (see RenderPath.h for which way), run by the framework's frame loop (fw::FrameLoop::run,
// with the window's side of it in WindowLoop.h), which sleeps until input or the next due
// time and draws only when the picture changed, at most at the stage's frame rate.
#include "framework/Lib.h"

namespace platform {

class SdlHost : public fw::Host {
 public:
  // Opens the window and shows it in the background colour at once, builds the stage,
  // calls `onReady`, draws the first frame and runs until the window is closed. Throws
  // fw::Error when no window can be opened; exceptions from listeners leave through here
  // after SDL has been shut down.
  void run(const fw::WindowSettings& settings, const std::function<void()>& onReady) override;
};

}  // namespace platform
