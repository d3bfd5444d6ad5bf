#include "FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "Timer.h"

namespace fw {

namespace {
struct LoopState {
  std::function<double()> clock;
  std::vector<std::shared_ptr<Timer>> timers;  // running timers, kept alive while they run
  std::vector<Ticker*> tickers;
  double lastTick = -FrameLoop::NEVER;
};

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
}

}  // namespace fw
