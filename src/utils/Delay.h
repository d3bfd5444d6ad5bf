#pragma once
// A one-shot timer that calls a function once after a delay.
#include <optional>

#include "framework/EventDispatcher.h"
#include "framework/Timer.h"

class Delay {
 public:
  // Starts a timer of `delay` milliseconds (100 when left out) with one repeat and calls
  // `callback` with its "timerComplete" event. Returns the running timer; Delay keeps
  // nothing. A negative delay is refused by the Timer itself.
  static fw::Ptr<fw::Timer> start(fw::Listener callback, std::optional<int> delay = std::nullopt);
};
