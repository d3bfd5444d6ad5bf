#pragma once
// The platform-neutral half of the frame loop: the clock, the running timers and the
// per-frame tickers (the tween library registers one). A back end calls runDue() when
// it wakes, renders when Stage::dirty(), and sleeps until nextDue() or input.
#include <functional>
#include <limits>
#include <memory>

namespace fw {

class Timer;

class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual void tick(double nowMs) = 0;
  // True while the ticker wants a frame at the frame rate (a tween is running).
  virtual bool active() const = 0;
};

class FrameLoop {
 public:
  static constexpr double NEVER = std::numeric_limits<double>::infinity();

  // Milliseconds on the framework's clock (the back end supplies the source).
  static double now();
  static void setClock(std::function<double()> clock);

  // Fires due timers and advances the tickers to `now()`. Frames keep their cadence:
  // a frame that comes a little late does not push the following ones back.
  static void runDue(double frameIntervalMs = 1000.0 / 60.0);
  // The earliest clock time at which runDue() has work: a due timer, or the next
  // frame (last frame + frameInterval) while a ticker is active; NEVER when idle.
  static double nextDue(double frameIntervalMs);

  static void addTicker(Ticker* ticker);
  static void removeTicker(Ticker* ticker);

  static void timerStarted(std::shared_ptr<Timer> timer);
  static void timerStopped(Timer* timer);
  static int runningTimers();

  // Forgets every timer and ticker registration and the clock (tests start afresh).
  static void reset();
};

}  // namespace fw
