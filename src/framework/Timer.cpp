/*
 * A timer keeps its own count and due time. start hands a shared reference to FrameLoop, which
 * calls fire when the tick is due. fire updates the state before dispatching.
 */
#include "Timer.h"

#include <cmath>

#include "Error.h"
#include "FrameLoop.h"

namespace fw {

Timer::Timer(double delay, int repeatCount) : delay_(delay), repeatCount_(repeatCount) {
  if (!std::isfinite(delay) || delay < 0)
    throw Error("The delay specified is negative or not a finite number");
}

Timer::~Timer() = default;

void Timer::start() {
  if (running_) return;
  // The lock succeeds only when a shared_ptr owns the timer.
  auto self = std::dynamic_pointer_cast<Timer>(weak_from_this().lock());
  if (!self) throw Error("A Timer must be owned by a shared_ptr before it starts");
  running_ = true;
  dueAt_ = FrameLoop::now() + delay_;
  FrameLoop::timerStarted(std::move(self));
}

void Timer::stop() {
  if (!running_) return;
  running_ = false;
  FrameLoop::timerStopped(this);
}

void Timer::reset() {
  stop();
  // Stops the timer and zeroes the count; start computes the due time afresh.
  currentCount_ = 0;
}

void Timer::fire(double now) {
  if (!running_) return;
  ++currentCount_;
  // A repeatCount of 0 or less never completes; 3 completes on the third fire.
  bool complete = repeatCount_ > 0 && currentCount_ >= repeatCount_;
  if (complete) {
    stop();
  } else {
    dueAt_ += delay_;
    // With delay 100, due 1000 and now 1350: 1100 < 1350, so the next tick is due at 1450.
    if (dueAt_ < now) dueAt_ = now + delay_;  // a late loop does not fire a burst
  }
  TimerEvent tick(TimerEvent::TIMER);
  dispatchEvent(tick);
  if (complete) {
    TimerEvent done(TimerEvent::TIMER_COMPLETE);
    dispatchEvent(done);
  }
}

}  // namespace fw
