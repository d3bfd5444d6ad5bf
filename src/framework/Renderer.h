#pragma once
// What a platform back end implements to draw a frame. The stage walks its display
// list once per frame and hands over each visible drawing with its concatenated
// transform (stage pixels) and opacity.
#include <cstdint>

#include "Geometry.h"

namespace fw {

class Graphics;
class BitmapData;
enum class PixelSnapping;

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void beginFrame(std::uint32_t backgroundColor) = 0;
  virtual void drawGraphics(const Graphics& graphics, const Transform& transform,
                            double alpha) = 0;
  virtual void drawBitmap(const BitmapData& data, const Transform& transform, double alpha,
                          bool smoothing, PixelSnapping snapping) = 0;
  virtual void endFrame() = 0;
};

}  // namespace fw
