/*
 * Keeps a list of filled rectangles and rounded rectangles in the colour chosen by beginFill, and
 * answers bounds and point queries over that list. Each change to the list bumps the version and
 * invalidates the display. Draw calls made outside a fill are dropped.
 */
#include "Graphics.h"

#include <algorithm>

#include "DisplayObject.h"

namespace fw {

// The first call returns 1. Each Graphics takes its id at construction, so no two instances share
// one.
std::uint64_t Graphics::nextId() {
  static std::uint64_t counter = 0;
  return ++counter;
}

void Graphics::changed() {
  ++version_;
  DisplayObject::invalidate();
}

void Graphics::clear() {
  filling_ = false;
  // Clearing an empty list keeps the version, so a renderer's cached raster stays valid.
  if (shapes_.empty()) return;
  shapes_.clear();
  changed();
}

void Graphics::beginFill(std::uint32_t color, double alpha) {
  filling_ = true;
  // The top byte is masked off, so 0xFF336699 is stored as 0x336699.
  fillColor_ = color & 0xFFFFFF;
  fillAlpha_ = std::clamp(alpha, 0.0, 1.0);
}

void Graphics::drawRect(double x, double y, double width, double height) {
  // Without beginFill the shape is silently dropped and the version is not bumped.
  if (!filling_) return;
  shapes_.push_back(FillShape{FillShape::Kind::Rect, x, y, width, height, 0, 0, fillColor_,
                              fillAlpha_});
  changed();
}

void Graphics::drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                             double ellipseHeight) {
  if (!filling_) return;
  shapes_.push_back(FillShape{FillShape::Kind::RoundRect, x, y, width, height, ellipseWidth,
                              ellipseHeight, fillColor_, fillAlpha_});
  changed();
}

void Graphics::endFill() { filling_ = false; }

// Normalises the shape's rectangle; for example x 10 with width -4 becomes x 6 with width 4.
static Rect shapeRect(const FillShape& s) {
  // Negative sizes draw towards the other side, as a path would.
  double x = std::min(s.x, s.x + s.width), y = std::min(s.y, s.y + s.height);
  return Rect::of(x, y, std::abs(s.width), std::abs(s.height));
}

Rect Graphics::bounds() const {
  Rect r;
  for (const FillShape& s : shapes_) r.unite(shapeRect(s));
  return r;
}

bool Graphics::hitTest(double px, double py) const {
  for (const FillShape& s : shapes_) {
    Rect r = shapeRect(s);
    if (!r.contains(px, py)) continue;
    if (s.kind == FillShape::Kind::Rect) return true;
    // The radius is half the ellipse size, capped at half the side, so ellipseWidth 30 on a width
    // of 20 gives rx 10.
    double rx = std::min(std::abs(s.ellipseWidth) / 2, r.width / 2);
    double ry = std::min(std::abs(s.ellipseHeight) / 2, r.height / 2);
    if (rx <= 0 || ry <= 0) return true;
    // Inside the rectangle; outside the corner ellipses' quadrants only near a corner.
    double cx = std::clamp(px, r.x + rx, r.right() - rx);
    double cy = std::clamp(py, r.y + ry, r.bottom() - ry);
    double dx = (px - cx) / rx, dy = (py - cy) / ry;
    if (dx * dx + dy * dy <= 1.0) return true;
  }
  return false;
}

}  // namespace fw
