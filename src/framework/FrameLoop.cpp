#include "FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "Stage.h"
#include "Timer.h"

namespace fw {

namespace {
struct LoopState {
  std::function<double()> clock;
  std::vector<std::shared_ptr<Timer>> timers;  // running timers, kept alive while they run
  std::vector<Ticker*> tickers;
  double lastTick = -FrameLoop::NEVER;
  double lastFrame = -FrameLoop::NEVER;
};

// The share of a frame interval that a frame may spend on input before it goes on to
// timers, tweens and drawing.
constexpr double kInputShare = 0.5;

LoopState& state() {
  static LoopState s;
  return s;
}

double steadyMs() {
  using namespace std::chrono;
  static const auto origin = steady_clock::now();
  return duration<double, std::milli>(steady_clock::now() - origin).count();
}
}  // namespace

double FrameLoop::now() { return state().clock ? state().clock() : steadyMs(); }
void FrameLoop::setClock(std::function<double()> clock) { state().clock = std::move(clock); }

double FrameLoop::frameInterval(double framesPerSecond) {
  return (framesPerSecond > 0 && std::isfinite(framesPerSecond)) ? 1000.0 / framesPerSecond : 1000.0 / 60.0;
}

void FrameLoop::frameDrawn() { state().lastFrame = now(); }

bool FrameLoop::run(Stage& stage, LoopBackEnd& backEnd, double untilMs) {
  LoopState& s = state();
  for (;;) {
    if (now() > untilMs) return true;
    const double interval = frameInterval(stage.frameRate());
    double wake = nextDue(interval);
    // A changed picture is shown as soon as the frame rate allows.
    if (backEnd.drawing() && Stage::dirty()) wake = std::min(wake, s.lastFrame + interval);
    const bool input = backEnd.wait(std::min(wake, untilMs));
    if (!input && now() < wake) {
      if (now() >= untilMs) return true;
      continue;  // woken early: look at the time again
    }

    // 1. The input that had arrived when the frame began, for at most its share of it.
    const double began = now();
    backEnd.takeArrived();
    for (;;) {
      const LoopBackEnd::Input delivered = backEnd.deliverNext();
      if (delivered == LoopBackEnd::Input::Done) break;
      if (delivered == LoopBackEnd::Input::Quit) return false;
      if (now() - began >= interval * kInputShare) break;
    }
    // 2. Timers and tweens.
    const double t = now();
    if (t >= nextDue(interval)) runDue(interval);
    // 3. The picture. Frames keep their cadence, as the ticks do: one that comes a little
    // late (a wake-up rounded to the millisecond) does not push the next ones back.
    if (backEnd.drawing() && Stage::dirty() && t >= s.lastFrame + interval) {
      const double due = s.lastFrame + interval;
      backEnd.draw();
      s.lastFrame = t - due < interval ? due : t;
    }
  }
}

void FrameLoop::runDue(double frameIntervalMs) {
  LoopState& s = state();
  double t = now();
  // Fire the timers that are due, earliest first. A timer's listeners may start or stop
  // timers, so work on a snapshot, each at most once per pass.
  if (!s.timers.empty()) {
    std::vector<std::shared_ptr<Timer>> due;
    for (auto& timer : s.timers)
      if (timer->running() && timer->dueAt() <= t) due.push_back(timer);
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a->dueAt() < b->dueAt(); });
    for (auto& timer : due)
      if (timer->running() && timer->dueAt() <= t) timer->fire(t);
  }
  bool anyActive = false;
  for (std::size_t i = 0; i < s.tickers.size(); ++i) {
    Ticker* k = s.tickers[i];
    if (k->active()) {
      anyActive = true;
      k->tick(t);
    }
  }
  if (anyActive) {
    double due = s.lastTick + frameIntervalMs;
    if (t >= due) s.lastTick = (t - due < frameIntervalMs) ? due : t;
  } else {
    s.lastTick = -NEVER;  // the next tween starts with a frame at once
  }
}

double FrameLoop::nextDue(double frameIntervalMs) {
  LoopState& s = state();
  double next = NEVER;
  for (auto& timer : s.timers)
    if (timer->running()) next = std::min(next, timer->dueAt());
  for (Ticker* k : s.tickers)
    if (k->active()) {
      next = std::min(next, s.lastTick + frameIntervalMs);
      break;
    }
  return next;
}

void FrameLoop::addTicker(Ticker* ticker) {
  auto& v = state().tickers;
  if (std::find(v.begin(), v.end(), ticker) == v.end()) v.push_back(ticker);
}

void FrameLoop::removeTicker(Ticker* ticker) {
  auto& v = state().tickers;
  v.erase(std::remove(v.begin(), v.end(), ticker), v.end());
}

void FrameLoop::timerStarted(std::shared_ptr<Timer> timer) {
  auto& v = state().timers;
  if (std::find(v.begin(), v.end(), timer) == v.end()) v.push_back(std::move(timer));
}

void FrameLoop::timerStopped(Timer* timer) {
  auto& v = state().timers;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& t) { return t.get() == timer; }),
          v.end());
}

int FrameLoop::runningTimers() { return static_cast<int>(state().timers.size()); }

void FrameLoop::reset() {
  LoopState& s = state();
  // Move the timers out first: destroying one must not touch the list being cleared.
  auto timers = std::move(s.timers);
  s.timers.clear();
  for (auto& t : timers) t->stop();
  timers.clear();
  s.tickers.clear();
  s.clock = nullptr;
  s.lastTick = -NEVER;
  s.lastFrame = -NEVER;
}

}  // namespace fw
