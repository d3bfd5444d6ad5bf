#pragma once
// Axis-aligned rectangles and the scale-and-translate transforms of the display list.
#include <algorithm>
#include <cmath>

namespace fw {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool empty = true;  // no content at all (distinct from a zero-sized rectangle of content)

  static Rect of(double x, double y, double w, double h) { return Rect{x, y, w, h, false}; }
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  void unite(const Rect& o) {
    if (o.empty) return;
    if (empty) { *this = o; return; }
    double r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
    x = std::min(x, o.x);
    y = std::min(y, o.y);
    width = r - x;
    height = b - y;
  }
  bool contains(double px, double py) const {
    return !empty && px >= x && px < x + width && py >= y && py < y + height;
  }
};

// Maps local (u, v) to (tx + sx * u, ty + sy * v). The display list has no rotation.
struct Transform {
  double sx = 1, sy = 1, tx = 0, ty = 0;
  Transform then(double x, double y, double scaleX, double scaleY) const {
    return Transform{sx * scaleX, sy * scaleY, tx + sx * x, ty + sy * y};
  }
  Rect apply(const Rect& r) const {
    if (r.empty) return r;
    double x0 = tx + sx * r.x, x1 = tx + sx * r.right();
    double y0 = ty + sy * r.y, y1 = ty + sy * r.bottom();
    return Rect::of(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
  }
};

}  // namespace fw
