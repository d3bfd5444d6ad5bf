#pragma once
// A clock that only moves when a test says so, stepping the frame loop at 60 frames per
// second like the real loop (for tests that need no stage or renderer).
#include <algorithm>

#include "framework/FrameLoop.h"

class ManualClock {
 public:
  ManualClock() { install(); }
  // Makes this the framework's clock (again, after a FrameLoop::reset()).
  void install() { fw::FrameLoop::setClock([this] { return now_; }); }
  ~ManualClock() { fw::FrameLoop::setClock(nullptr); }

  double now() const { return now_; }

  // Runs every frame and timer that falls due up to now + ms, and one last frame at
  // now + ms itself, so that a test reads the state at exactly that time.
  void advance(double ms) {
    const double end = now_ + ms;
    for (int guard = 0; guard < 1000000; ++guard) {
      double next = fw::FrameLoop::nextDue(1000.0 / 60.0);
      if (next > end) break;
      now_ = std::max(now_, next);
      fw::FrameLoop::runDue();
    }
    now_ = end;
    fw::FrameLoop::runDue();
  }

 private:
  double now_ = 0;
};
