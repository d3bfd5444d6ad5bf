#pragma once
// The display list: objects with a position, a scale, an opacity and a visibility,
// nested in containers. Any change that can alter the picture marks the frame dirty,
// so the loop draws only when something visible changed.
#include <memory>
#include <optional>
#include <vector>

#include "EventDispatcher.h"
#include "Geometry.h"
#include "Graphics.h"

namespace fw {

class DisplayObjectContainer;
class Stage;
class BitmapData;
class Renderer;

class DisplayObject : public EventDispatcher {
 public:
  DisplayObject();
  ~DisplayObject() override;

  double x() const { return x_; }
  double y() const { return y_; }
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }
  double alpha() const { return alpha_; }
  bool visible() const { return visible_; }
  void setX(double v);
  void setY(double v);
  void setScaleX(double v);
  void setScaleY(double v);
  void setAlpha(double v);
  void setVisible(bool v);

  // Extent of the object's own drawing and of all its children (visible or not),
  // in the parent's coordinates with this object's scale applied.
  double width() const;
  double height() const;
  // Scale the object so that its extent becomes `v`; an empty object ignores this.
  void setWidth(double v);
  void setHeight(double v);

  DisplayObjectContainer* parent() const { return parent_; }
  // The stage this object is on, or null when it is not on the display list.
  Stage* stage() const;

  // Bounds of the content in this object's own coordinates (scale not applied).
  virtual Rect localBounds() const;
  // Whether the object itself can be the target of mouse input (a Bitmap cannot).
  virtual bool interactive() const { return true; }
  // Hit test of the object's own content at a point in its local coordinates.
  virtual bool hitsContent(double localX, double localY) const;
  // The topmost visible object (this or a descendant) whose content holds the point,
  // given in this object's parent's coordinates; null for none.
  virtual DisplayObject* hitObject(double px, double py);

  Graphics* graphicsOrNull() const { return graphics_.get(); }

  // Draws this object and its descendants, if visible, under the parent's transform and
  // opacity.
  virtual void draw(Renderer& renderer, const Transform& parentTransform,
                    double parentAlpha) const;

  // Marks the frame as needing a redraw (no-op bookkeeping when nothing is on screen).
  static void invalidate();
  // Display objects alive in the process (for leak checks in long runs).
  static long liveCount();

 protected:
  Graphics& ensureGraphics();

 private:
  friend class DisplayObjectContainer;
  double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, alpha_ = 1;
  bool visible_ = true;
  DisplayObjectContainer* parent_ = nullptr;
  std::unique_ptr<Graphics> graphics_;
};

class DisplayObjectContainer : public DisplayObject {
 public:
  ~DisplayObjectContainer() override;

  // Appends the child above earlier ones (moving it from any previous parent); returns it.
  Ptr<DisplayObject> addChild(Ptr<DisplayObject> child);
  Ptr<DisplayObject> removeChildAt(int index);
  Ptr<DisplayObject> getChildAt(int index) const;
  int numChildren() const { return static_cast<int>(children_.size()); }
  const std::vector<Ptr<DisplayObject>>& children() const { return children_; }

  Rect localBounds() const override;
  DisplayObject* hitObject(double px, double py) override;
  void draw(Renderer& renderer, const Transform& parentTransform,
            double parentAlpha) const override;

 private:
  std::vector<Ptr<DisplayObject>> children_;
};

class Sprite : public DisplayObjectContainer {
 public:
  Graphics& graphics() { return ensureGraphics(); }
};

class MovieClip : public Sprite {};

enum class PixelSnapping { NEVER, AUTO, ALWAYS };

class Bitmap : public DisplayObject {
 public:
  explicit Bitmap(std::shared_ptr<BitmapData> bitmapData = nullptr,
                  PixelSnapping pixelSnapping = PixelSnapping::AUTO, bool smoothing = false);

  const std::shared_ptr<BitmapData>& bitmapData() const { return bitmapData_; }
  void setBitmapData(std::shared_ptr<BitmapData> data);
  PixelSnapping pixelSnapping() const { return pixelSnapping_; }
  bool smoothing() const { return smoothing_; }

  Rect localBounds() const override;
  bool interactive() const override { return false; }
  bool hitsContent(double localX, double localY) const override;
  void draw(Renderer& renderer, const Transform& parentTransform,
            double parentAlpha) const override;

 private:
  std::shared_ptr<BitmapData> bitmapData_;
  PixelSnapping pixelSnapping_;
  bool smoothing_;
};

}  // namespace fw
