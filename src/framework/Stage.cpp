#include "Stage.h"

#include "Renderer.h"

namespace fw {

namespace {
bool g_dirty = true;
std::uint64_t g_frames = 0;
}  // namespace

bool Stage::dirty() { return g_dirty; }
void Stage::markDirty() { g_dirty = true; }
std::uint64_t Stage::framesRendered() { return g_frames; }

Stage::Stage(int width, int height, double frameRate, std::uint32_t color)
    : stageWidth_(width), stageHeight_(height), frameRate_(frameRate), color_(color & 0xFFFFFF) {
  markDirty();
}

void Stage::resize(int width, int height) {
  if (width == stageWidth_ && height == stageHeight_) return;
  stageWidth_ = width;
  stageHeight_ = height;
  markDirty();
}

void Stage::render(Renderer& renderer) {
  renderer.beginFrame(color_);
  Transform identity;
  for (const auto& c : children()) c->draw(renderer, identity, 1.0);
  renderer.endFrame();
  g_dirty = false;
  ++g_frames;
}

DisplayObject* Stage::objectUnder(double x, double y) {
  DisplayObject* hit = nullptr;
  const auto& kids = children();
  for (auto it = kids.rbegin(); it != kids.rend() && !hit; ++it) hit = (*it)->hitObject(x, y);
  // A picture is not interactive: its container takes the event.
  while (hit && !hit->interactive()) hit = hit->parent();
  return hit ? hit : this;
}

// A listener may take objects off the display list, and with them their last reference.
// Whatever a dispatch is going to reach is held from the moment it is found: the target
// and its containers as they are then, each of which still gets its event.
std::vector<Stage::Held> Stage::hold(DisplayObject* target) {
  std::vector<Held> chain;
  for (DisplayObject* o = target; o; o = o->parent()) chain.push_back({o, o->weak_from_this().lock()});
  return chain;
}

void Stage::dispatchMouse(const char* type, DisplayObject* target, double x, double y) {
  // The target and its containers, target first, walked once.
  const std::vector<Held> path = hold(target);
  MouseEvent e(type, true);
  e.stageX = x;
  e.stageY = y;
  e.buttonDown = buttonDown_;
  // Local coordinates of the target.
  double lx = x, ly = y;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    DisplayObject* o = it->object;
    if (o == this) continue;
    lx = o->scaleX() != 0 ? (lx - o->x()) / o->scaleX() : 0;
    ly = o->scaleY() != 0 ? (ly - o->y()) / o->scaleY() : 0;
  }
  e.localX = lx;
  e.localY = ly;
  e.target = target;
  for (const Held& h : path) h.object->invokeListeners(e);
}

void Stage::updateHover(double x, double y) {
  DisplayObject* now = objectUnder(x, y);
  auto before = hovered_.lock();
  if (before.get() == now) return;
  // The old object's "mouseOut" listeners run first and may remove the new one.
  const auto nowHeld = hold(now);
  hovered_ = now->weak_from_this();
  if (before) {
    if (auto* old = dynamic_cast<DisplayObject*>(before.get()))
      dispatchMouse(MouseEvent::MOUSE_OUT, old, x, y);
  }
  dispatchMouse(MouseEvent::MOUSE_OVER, now, x, y);
}

void Stage::mouseMove(double x, double y) {
  updateHover(x, y);
  dispatchMouse(MouseEvent::MOUSE_MOVE, objectUnder(x, y), x, y);
}

void Stage::mouseDown(double x, double y) {
  updateHover(x, y);
  buttonDown_ = true;
  DisplayObject* t = objectUnder(x, y);
  pressed_ = t->weak_from_this();
  dispatchMouse(MouseEvent::MOUSE_DOWN, t, x, y);
}

void Stage::mouseUp(double x, double y) {
  updateHover(x, y);
  buttonDown_ = false;
  DisplayObject* t = objectUnder(x, y);
  auto pressed = pressed_.lock();
  pressed_.reset();
  dispatchMouse(MouseEvent::MOUSE_UP, t, x, y);
  // A click is a press and a release on the same object. The release's listeners may
  // have changed the display list; the object under the pointer is looked up again.
  if (pressed && pressed.get() == static_cast<EventDispatcher*>(t) && objectUnder(x, y) == t)
    dispatchMouse(MouseEvent::CLICK, t, x, y);
}

void Stage::mouseLeave() {
  auto before = hovered_.lock();
  hovered_.reset();
  if (auto* old = dynamic_cast<DisplayObject*>(before.get()))
    dispatchMouse(MouseEvent::MOUSE_OUT, old, 0, 0);
}

}  // namespace fw
