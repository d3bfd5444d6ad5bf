#pragma once
// Tweens of display-object properties, advanced on the framework's frames.
//
// Rules the game relies on:
// - the start value is read when the tween is made;
// - with overwrite on, a new tween takes its properties away from any running tween of the
//   same target; a tween left with nothing to animate is dropped without its callback;
// - stop() halts the target's tweens where they are and runs their callbacks at once;
// - an alpha tween toward a non-zero goal shows an invisible target when it is made;
//   one that ends at 0 hides its target before its callback runs.
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "framework/DisplayObject.h"

namespace tween {

// Typed accessors of the animatable properties.
enum class Property { X, Y, Alpha, ScaleX, ScaleY };

using Easing = double (*)(double);

double linear(double p);

class IGenericActuator {
 public:
  virtual ~IGenericActuator() = default;
  virtual IGenericActuator& ease(Easing easing) = 0;
  virtual IGenericActuator& onComplete(std::function<void()> handler) = 0;
};

class Actuate {
 public:
  using Goals = std::initializer_list<std::pair<Property, double>>;

  // The returned handle stays valid until the tween ends or is stopped; use it at once.
  static IGenericActuator& tween(const fw::Ptr<fw::DisplayObject>& target, double duration,
                                 Goals properties, bool overwrite = true);
  static void stop(const fw::DisplayObject* target);

  // Running tweens (for tests and benchmarks).
  static int running();
  static int runningOn(const fw::DisplayObject* target);
  // Drops every tween without callbacks (tests start afresh).
  static void reset();
};

struct Cubic {
  // 4p^3 below p = 0.5, 1 - 4(1 - p)^3 from there.
  static double easeInOut(double p);
};

}  // namespace tween
