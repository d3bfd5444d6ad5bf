#pragma once
// The frame loop: the clock, the running timers, the per-frame tickers (the tween library
// registers one) and the pacing of frames. The game window and the headless host run the
// same loop (run()); each gives it only its clock, its way of waiting for input, its input
// and its picture (LoopBackEnd).
#include <functional>
#include <limits>
#include <memory>

namespace fw {

class Stage;
class Timer;

class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual void tick(double nowMs) = 0;
  // True while the ticker wants a frame at the frame rate (a tween is running).
  virtual bool active() const = 0;
};

// What the frame loop needs of a back end. It says when; the back end does.
class LoopBackEnd {
 public:
  enum class Input {
    Done,       // this frame's input is all delivered
    Delivered,  // one event went to the stage
    Quit,       // the player closed the window
  };

  virtual ~LoopBackEnd() = default;
  // Returns once input is waiting (true) or the framework's clock has reached `untilMs`
  // (false), whichever comes first; FrameLoop::NEVER waits for input alone. It may return
  // false earlier: the loop then looks at the time again and waits on.
  virtual bool wait(double untilMs) = 0;
  // Takes the input that has arrived by now as this frame's; what arrives later waits for
  // the next frame.
  virtual void takeArrived() = 0;
  // Delivers the next event of this frame's input, in the order they came.
  virtual Input deliverNext() = 0;
  // Draws the stage and shows it.
  virtual void draw() = 0;
  // False while nothing is to be drawn: the loop then does not wake for a changed picture.
  virtual bool drawing() const { return true; }
};

class FrameLoop {
 public:
  static constexpr double NEVER = std::numeric_limits<double>::infinity();

  // Milliseconds on the framework's clock (the back end supplies the source).
  static double now();
  static void setClock(std::function<double()> clock);

  // Runs frames on `backEnd` until the player closes the window (returns false) or, for a
  // finite `untilMs`, until the clock has reached it with nothing left due by then
  // (returns true). Each frame waits for input or for the next due time, then:
  //   1. delivers the input that had arrived when it began, in order, but stops after
  //      half a frame interval, so that a flood of input cannot starve the frame: the
  //      rest is delivered by the following frames, still in order;
  //   2. fires the due timers and advances the tickers (runDue);
  //   3. draws when the picture changed, at most at the stage's frame rate.
  // Idle (no timer, no running ticker, nothing changed), it only waits for input.
  static bool run(Stage& stage, LoopBackEnd& backEnd, double untilMs = NEVER);
  // A frame drawn outside run() (the first ones, or one a test asks for): the next one
  // may be drawn a frame interval after it.
  static void frameDrawn();
  // Milliseconds between frames at `framesPerSecond` (60 frames a second for a rate that
  // is not a positive finite number).
  static double frameInterval(double framesPerSecond);

  // Fires due timers and advances the tickers to `now()`. Ticks keep their cadence: one
  // that comes a little late does not push the following ones back.
  static void runDue(double frameIntervalMs = 1000.0 / 60.0);
  // The earliest clock time at which runDue() has work: a due timer, or the next tick
  // (last tick + frameInterval) while a ticker is active; NEVER when idle.
  static double nextDue(double frameIntervalMs);

  static void addTicker(Ticker* ticker);
  static void removeTicker(Ticker* ticker);

  static void timerStarted(std::shared_ptr<Timer> timer);
  static void timerStopped(Timer* timer);
  static int runningTimers();

  // Forgets every timer and ticker registration, the clock and the last frame's time
  // (tests start afresh).
  static void reset();
};

}  // namespace fw
