#pragma once
// A timer that fires from the frame loop. It must be owned by a shared_ptr
// (std::make_shared<Timer>(...)): while it runs, the loop keeps it alive.
#include "EventDispatcher.h"

namespace fw {

class Timer : public EventDispatcher {
 public:
  // Throws fw::Error for a negative or non-finite delay (milliseconds).
  explicit Timer(double delay, int repeatCount = 0);
  ~Timer() override;

  void start();
  void stop();
  void reset();
  bool running() const { return running_; }
  int currentCount() const { return currentCount_; }
  double delay() const { return delay_; }
  int repeatCount() const { return repeatCount_; }

  // When the next tick is due, in framework milliseconds (only meaningful while running).
  double dueAt() const { return dueAt_; }
  // Called by the frame loop when `now` has reached dueAt().
  void fire(double now);

 private:
  double delay_;
  int repeatCount_;
  int currentCount_ = 0;
  bool running_ = false;
  double dueAt_ = 0;
};

}  // namespace fw
