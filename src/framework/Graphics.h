#pragma once
// Vector drawing of one display object: a list of filled shapes. The renderer rasterizes
// the list (anti-aliased) and rasterizes it again only when `version()` changes.
#include <cstdint>
#include <vector>

#include "Geometry.h"

namespace fw {

class DisplayObject;

struct FillShape {
  enum class Kind { Rect, RoundRect };
  Kind kind;
  double x, y, width, height;
  double ellipseWidth, ellipseHeight;  // full size of the corner ellipse (RoundRect)
  std::uint32_t color;                 // 0xRRGGBB
  double alpha;                        // fill opacity, 0..1
};

class Graphics {
 public:
  explicit Graphics(DisplayObject* owner) : owner_(owner) {}
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  void clear();
  void beginFill(std::uint32_t color, double alpha = 1.0);
  void drawRect(double x, double y, double width, double height);
  void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                     double ellipseHeight);
  void endFill();

  const std::vector<FillShape>& shapes() const { return shapes_; }
  // Union of the filled shapes in local coordinates; empty when nothing is drawn.
  Rect bounds() const;
  // True when the local point lies inside a filled shape (rounded corners respected).
  bool hitTest(double x, double y) const;
  // Changes whenever the drawing changes; renderers cache by (id, version).
  std::uint64_t version() const { return version_; }
  std::uint64_t id() const { return id_; }

 private:
  void changed();

  DisplayObject* owner_;
  std::vector<FillShape> shapes_;
  bool filling_ = false;
  std::uint32_t fillColor_ = 0;
  double fillAlpha_ = 1.0;
  std::uint64_t version_ = 0;
  std::uint64_t id_ = nextId();
  static std::uint64_t nextId();
};

}  // namespace fw
