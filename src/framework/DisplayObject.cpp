/*
 * Implements the display list: setters store a value and call Stage::markDirty only on a real
 * change, and sizes come from localBounds, which a container builds by uniting its own graphics
 * bounds with each child's bounds mapped through that child's position and scale. Hit testing
 * undoes position, then scale, and tries children topmost first, then the object's own content.
 * Drawing composes transforms, multiplies opacity down the tree and hands graphics and bitmaps to
 * the Renderer. Children are held by shared pointer; the parent link is a raw pointer that removal
 * and the container's destructor reset.
 */
#include "DisplayObject.h"

#include <algorithm>

#include "BitmapData.h"
#include "Renderer.h"
#include "Stage.h"

namespace fw {

namespace {
// Objects constructed and not yet destroyed; only the base constructor and destructor change it,
// so every subclass is counted.
long g_live = 0;
}  // namespace

DisplayObject::DisplayObject() { ++g_live; }
DisplayObject::~DisplayObject() { --g_live; }
long DisplayObject::liveCount() { return g_live; }

void DisplayObject::invalidate() { Stage::markDirty(); }

// Each setter marks the frame dirty only when the value really changes, so a tween that
// holds a value (a fade from 1 to 1) costs no frames.
void DisplayObject::setX(double v) {
  if (v != x_) { x_ = v; invalidate(); }
}
void DisplayObject::setY(double v) {
  if (v != y_) { y_ = v; invalidate(); }
}
void DisplayObject::setScaleX(double v) {
  if (v != scaleX_) { scaleX_ = v; invalidate(); }
}
void DisplayObject::setScaleY(double v) {
  if (v != scaleY_) { scaleY_ = v; invalidate(); }
}
void DisplayObject::setAlpha(double v) {
  // Clamping comes before the comparison, so setting 1.5 on an object already at 1 marks no frame.
  v = std::clamp(v, 0.0, 1.0);
  if (v != alpha_) { alpha_ = v; invalidate(); }
}
void DisplayObject::setVisible(bool v) {
  if (v != visible_) { visible_ = v; invalidate(); }
}

double DisplayObject::width() const {
  Rect b = localBounds();
  // abs makes a flipped object (scaleX -2, bounds 10 wide) report 20, not -20.
  return b.empty ? 0.0 : b.width * std::abs(scaleX_);
}
double DisplayObject::height() const {
  Rect b = localBounds();
  return b.empty ? 0.0 : b.height * std::abs(scaleY_);
}
void DisplayObject::setWidth(double v) {
  Rect b = localBounds();
  // Zero-width bounds would divide by zero, so the scale stays. Bounds 50 wide with setWidth(100)
  // give scaleX 2.
  if (b.empty || b.width == 0) return;
  setScaleX(v / b.width);
}
void DisplayObject::setHeight(double v) {
  Rect b = localBounds();
  if (b.empty || b.height == 0) return;
  setScaleY(v / b.height);
}

Stage* DisplayObject::stage() const {
  const DisplayObject* o = this;
  while (o->parent_) o = o->parent_;
  // The cast gives null when the root reached is not a Stage.
  return dynamic_cast<Stage*>(const_cast<DisplayObject*>(o));
}

Graphics& DisplayObject::ensureGraphics() {
  if (!graphics_) graphics_ = std::make_unique<Graphics>(this);
  return *graphics_;
}

Rect DisplayObject::localBounds() const { return graphics_ ? graphics_->bounds() : Rect{}; }

bool DisplayObject::hitsContent(double lx, double ly) const {
  return graphics_ && graphics_->hitTest(lx, ly);
}

DisplayObject* DisplayObject::hitObject(double px, double py) {
  if (!visible_ || scaleX_ == 0 || scaleY_ == 0) return nullptr;
  // Zero scales were rejected above, so these divisions are defined: x 10, scaleX 2 and px 30 give
  // lx 10.
  double lx = (px - x_) / scaleX_, ly = (py - y_) / scaleY_;
  return hitsContent(lx, ly) ? this : nullptr;
}

void DisplayObject::draw(Renderer& renderer, const Transform& parentTransform,
                         double parentAlpha) const {
  if (!visible_) return;
  double a = parentAlpha * alpha_;
  if (a <= 0 || !graphics_ || graphics_->shapes().empty()) return;
  renderer.drawGraphics(*graphics_, parentTransform.then(x_, y_, scaleX_, scaleY_), a);
}

// --- containers ---------------------------------------------------------------------

DisplayObjectContainer::~DisplayObjectContainer() {
  // Children may outlive the container through other shared pointers; this keeps their parent link
  // from dangling.
  for (auto& c : children_) c->parent_ = nullptr;
}

Ptr<DisplayObject> DisplayObjectContainer::addChild(Ptr<DisplayObject> child) {
  if (!child || child.get() == this) return child;
  // Detaching from the old parent first means that re-adding a child to the same container moves
  // it to the top instead of listing it twice.
  if (DisplayObjectContainer* old = child->parent_) {
    auto& v = old->children_;
    v.erase(std::remove(v.begin(), v.end(), child), v.end());
  }
  child->parent_ = this;
  children_.push_back(child);
  invalidate();
  return child;
}

Ptr<DisplayObject> DisplayObjectContainer::removeChildAt(int index) {
  if (index < 0 || index >= numChildren()) return nullptr;
  Ptr<DisplayObject> c = children_[static_cast<std::size_t>(index)];
  children_.erase(children_.begin() + index);
  c->parent_ = nullptr;
  invalidate();
  return c;
}

Ptr<DisplayObject> DisplayObjectContainer::getChildAt(int index) const {
  if (index < 0 || index >= numChildren()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

Rect DisplayObjectContainer::localBounds() const {
  Rect r = DisplayObject::localBounds();
  for (const auto& c : children_) {
    // Only the child's own position and scale are applied here; deeper transforms are applied
    // inside the child's localBounds.
    Transform t = Transform{}.then(c->x(), c->y(), c->scaleX(), c->scaleY());
    r.unite(t.apply(c->localBounds()));
  }
  return r;
}

DisplayObject* DisplayObjectContainer::hitObject(double px, double py) {
  if (!visible() || scaleX() == 0 || scaleY() == 0) return nullptr;
  double lx = (px - x()) / scaleX(), ly = (py - y()) / scaleY();
  // Last-added children are tried first because draw paints them on top.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (DisplayObject* hit = (*it)->hitObject(lx, ly)) return hit;
  return hitsContent(lx, ly) ? this : nullptr;
}

void DisplayObjectContainer::draw(Renderer& renderer, const Transform& parentTransform,
                                  double parentAlpha) const {
  if (!visible()) return;
  double a = parentAlpha * alpha();
  if (a <= 0) return;  // opacity multiplies down the tree: nothing below can show
  Transform t = parentTransform.then(x(), y(), scaleX(), scaleY());
  if (Graphics* g = graphicsOrNull(); g && !g->shapes().empty()) renderer.drawGraphics(*g, t, a);
  for (const auto& c : children_) c->draw(renderer, t, a);
}

// --- bitmaps ------------------------------------------------------------------------

Bitmap::Bitmap(std::shared_ptr<BitmapData> bitmapData, PixelSnapping pixelSnapping, bool smoothing)
    : bitmapData_(std::move(bitmapData)), pixelSnapping_(pixelSnapping), smoothing_(smoothing) {}

void Bitmap::setBitmapData(std::shared_ptr<BitmapData> data) {
  bitmapData_ = std::move(data);
  invalidate();
}

Rect Bitmap::localBounds() const {
  // Null data draws nothing and has no size; an empty picture likewise.
  if (!bitmapData_ || bitmapData_->empty()) return Rect{};
  return Rect::of(0, 0, bitmapData_->width(), bitmapData_->height());
}

// Only the rectangle is tested; pixel alpha is not consulted.
bool Bitmap::hitsContent(double lx, double ly) const { return localBounds().contains(lx, ly); }

void Bitmap::draw(Renderer& renderer, const Transform& parentTransform, double parentAlpha) const {
  if (!visible() || !bitmapData_ || bitmapData_->empty()) return;
  double a = parentAlpha * alpha();
  if (a <= 0) return;
  renderer.drawBitmap(*bitmapData_, parentTransform.then(x(), y(), scaleX(), scaleY()), a,
                      smoothing_, pixelSnapping_);
}

}  // namespace fw
