/*
 * Runs property tweens on display objects from one process-wide Engine, a frame ticker that
 * Actuate::tween registers on each call. Each Actuator holds its target, a start time in
 * milliseconds and one Channel per property, and update() writes the eased value of each channel
 * straight into the target. Engine::tick moves finished actuators out of the running list and
 * compacts it, and only then hides faded-out targets and runs callbacks, so callbacks may add or
 * stop tweens. stop() and reset() remove actuators without advancing them.
 */
#include "Actuate.h"

#include <algorithm>
#include <cmath>

#include "framework/FrameLoop.h"

namespace tween {

double linear(double p) { return p; }

double Cubic::easeInOut(double p) {
  // Worked: p = 0.25 gives 0.0625; p = 0.75 gives q = 0.25 and 1 - 0.0625 = 0.9375.
  if (p < 0.5) return 4 * p * p * p;
  double q = 1 - p;
  return 1 - 4 * q * q * q;
}

namespace {

double get(const fw::DisplayObject& o, Property p) {
  switch (p) {
    case Property::X: return o.x();
    case Property::Y: return o.y();
    case Property::Alpha: return o.alpha();
    case Property::ScaleX: return o.scaleX();
    case Property::ScaleY: return o.scaleY();
  }
  // Reached only for a value outside the enum.
  return 0;
}

void set(fw::DisplayObject& o, Property p, double v) {
  switch (p) {
    case Property::X: o.setX(v); break;
    case Property::Y: o.setY(v); break;
    case Property::Alpha: o.setAlpha(v); break;
    case Property::ScaleX: o.setScaleX(v); break;
    case Property::ScaleY: o.setScaleY(v); break;
  }
}

struct Channel {
  Property property;
  double start;
  double goal;
};

class Actuator final : public IGenericActuator {
 public:
  Actuator(fw::Ptr<fw::DisplayObject> target, double durationMs, double startMs)
      : target(std::move(target)), durationMs(durationMs), startMs(startMs) {}

  IGenericActuator& ease(Easing e) override {
    // A null easing falls back to linear, so update() can call it unchecked.
    easing = e ? e : linear;
    return *this;
  }
  IGenericActuator& onComplete(std::function<void()> handler) override {
    complete = std::move(handler);
    return *this;
  }

  // Applies the value at `now`; true when the tween has reached its end.
  bool update(double now) {
    // A duration of 0 or less jumps straight to the goal. Worked: start 1000, duration 500, now
    // 1250 gives p = 0.5; Cubic::easeInOut keeps 0.5, so x from 0 to 100 is set to 50.
    double p = durationMs > 0 ? (now - startMs) / durationMs : 1.0;
    bool done = p >= 1.0;
    // p is clamped at 0 so a time before startMs writes the start value; once done, the goal is
    // written exactly rather than through the easing.
    double k = done ? 1.0 : easing(std::max(0.0, p));
    for (const Channel& c : channels) set(*target, c.property, done ? c.goal : c.start + (c.goal - c.start) * k);
    return done;
  }

  bool endsHidden() const {
    // Any alpha channel ending at exactly 0 counts, even one that also started at 0.
    return std::any_of(channels.begin(), channels.end(), [](const Channel& c) {
      return c.property == Property::Alpha && c.goal == 0;
    });
  }

  fw::Ptr<fw::DisplayObject> target;
  double durationMs;
  double startMs;
  Easing easing = linear;
  std::function<void()> complete;
  std::vector<Channel> channels;
};

class Engine final : public fw::Ticker {
 public:
  void tick(double now) override {
    // Advance every tween first, then finish the ones that reached their end, in
    // creation order: their callbacks may start or stop tweens without disturbing this
    // frame's pass over the list.
    for (auto& a : running)
      if (a->update(now)) finished.push_back(std::move(a));
    if (finished.empty()) return;
    // The moves left null slots; they are erased before any callback can push new tweens.
    running.erase(std::remove(running.begin(), running.end(), nullptr), running.end());
    std::vector<std::unique_ptr<Actuator>> done;
    // Swapped out so finished is empty again before callbacks run.
    done.swap(finished);
    for (auto& a : done) {
      if (a->endsHidden()) a->target->setVisible(false);
      if (a->complete) a->complete();
    }
  }
  bool active() const override { return !running.empty(); }

  std::vector<std::unique_ptr<Actuator>> running;
  std::vector<std::unique_ptr<Actuator>> finished;
};

Engine& engine() {
  // Built on first use; one engine for the whole process.
  static Engine e;
  return e;
}

}  // namespace

IGenericActuator& Actuate::tween(const fw::Ptr<fw::DisplayObject>& target, double duration,
                                 Goals properties, bool overwrite) {
  Engine& e = engine();
  fw::FrameLoop::addTicker(&e);
  if (overwrite) {
    // Take the new tween's properties away from running tweens of the same target; a
    // tween left with nothing to animate ends silently.
    for (auto& a : e.running) {
      if (a->target != target) continue;
      auto& ch = a->channels;
      ch.erase(std::remove_if(ch.begin(), ch.end(),
                              [&](const Channel& c) {
                                return std::any_of(properties.begin(), properties.end(),
                                                   [&](const auto& g) { return g.first == c.property; });
                              }),
               ch.end());
    }
    // Tweens emptied by the overwrite are dropped here, without their completion callback.
    e.running.erase(std::remove_if(e.running.begin(), e.running.end(),
                                   [](const auto& a) { return a->channels.empty(); }),
                    e.running.end());
  }
  // duration is in seconds; actuators keep milliseconds on the frame clock.
  auto a = std::make_unique<Actuator>(target, duration * 1000.0, fw::FrameLoop::now());
  for (const auto& [property, goal] : properties) {
    // Start values are read after the overwrite, so the new tween continues from wherever the
    // older one left the object.
    a->channels.push_back(Channel{property, get(*target, property), goal});
    // A fade toward a visible opacity shows its target from the start.
    if (property == Property::Alpha && goal != 0) target->setVisible(true);
  }
  e.running.push_back(std::move(a));
  return *e.running.back();
}

void Actuate::stop(const fw::DisplayObject* target) {
  Engine& e = engine();
  std::vector<std::unique_ptr<Actuator>> stopped;
  for (auto& a : e.running)
    if (a->target.get() == target) stopped.push_back(std::move(a));
  // The stopped actuators are destroyed when stopped goes out of scope, after their callbacks.
  e.running.erase(std::remove(e.running.begin(), e.running.end(), nullptr), e.running.end());
  // Halted where they are; their completion callbacks run now.
  for (auto& a : stopped)
    if (a->complete) a->complete();
}

int Actuate::running() { return static_cast<int>(engine().running.size()); }

int Actuate::runningOn(const fw::DisplayObject* target) {
  const auto& r = engine().running;
  return static_cast<int>(std::count_if(r.begin(), r.end(), [&](const auto& a) {
    return a->target.get() == target;
  }));
}

// No callbacks run; the ticker is removed until the next tween adds it again.
void Actuate::reset() {
  engine().running.clear();
  fw::FrameLoop::removeTicker(&engine());
}

}  // namespace tween
