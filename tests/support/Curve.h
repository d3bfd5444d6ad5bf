#pragma once
// Checks that an animated value follows the cubic ease-in-out curve of falls and fades.
// Tweens advance on frames only, so at a given moment a value stands where the curve was
// at the last frame, which may lie up to one frame (1/60 s) earlier; the check accepts
// exactly that span of the curve. Sampled at a quarter and three quarters of the time,
// the span lies well apart from a straight line and from other easing curves.
#include <gtest/gtest.h>

#include <algorithm>

namespace curve {

constexpr double kFrameMs = 1000.0 / 60;

// The cubic ease-in-out curve, written out here rather than taken from the tween library.
inline double cubicInOut(double p) {
  p = std::clamp(p, 0.0, 1.0);
  if (p < 0.5) return 4 * p * p * p;
  const double q = 1 - p;
  return 1 - 4 * q * q * q;
}

// `value`, `elapsedMs` into a tween of `durationMs` from `from` to `to`, is on the curve.
inline ::testing::AssertionResult onCubicCurve(double value, double from, double to,
                                               double elapsedMs, double durationMs) {
  auto at = [&](double ms) { return from + (to - from) * cubicInOut(ms / durationMs); };
  const double a = at(elapsedMs - kFrameMs), b = at(elapsedMs);
  const double lo = std::min(a, b) - 1e-9, hi = std::max(a, b) + 1e-9;
  if (value >= lo && value <= hi) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << value << " at " << elapsedMs << " ms of a " << durationMs << " ms tween from " << from
         << " to " << to << "; the curve gives " << lo << " to " << hi
         << " (a straight line: " << from + (to - from) * elapsedMs / durationMs << ")";
}

}  // namespace curve
