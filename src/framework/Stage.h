#pragma once
// The root of the display list: the window's drawing area, its live size, its
// background colour, and the mouse input that arrives from the platform layer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DisplayObject.h"

namespace fw {

class Renderer;

namespace StageScaleMode {
inline const std::string SHOW_ALL = "showAll";
inline const std::string NO_SCALE = "noScale";
inline const std::string EXACT_FIT = "exactFit";
inline const std::string NO_BORDER = "noBorder";
}  // namespace StageScaleMode

namespace StageAlign {
inline const std::string TOP_LEFT = "TL";
inline const std::string TOP = "T";
}  // namespace StageAlign

class Stage : public DisplayObjectContainer {
 public:
  Stage(int width, int height, double frameRate, std::uint32_t color);

  int stageWidth() const { return stageWidth_; }
  int stageHeight() const { return stageHeight_; }
  double frameRate() const { return frameRate_; }
  void setFrameRate(double fps) { frameRate_ = fps; }
  std::uint32_t color() const { return color_; }
  const std::string& scaleMode() const { return scaleMode_; }
  void setScaleMode(const std::string& mode) { scaleMode_ = mode; }
  const std::string& align() const { return align_; }
  void setAlign(const std::string& align) { align_ = align; }

  // Called by the platform layer when the window's drawing area changes size.
  void resize(int width, int height);

  // Mouse input at stage coordinates, as the platform layer (or a test) delivers it.
  void mouseMove(double x, double y);
  void mouseDown(double x, double y);
  void mouseUp(double x, double y);
  // The pointer left the window: the hovered object gets "mouseOut".
  void mouseLeave();

  // Draws the background and the visible display list through `renderer`.
  void render(Renderer& renderer);

  // The topmost interactive object under a stage point: the stage itself when nothing is hit.
  DisplayObject* objectUnder(double x, double y);

  // True when something visible changed since the last render.
  static bool dirty();
  static void markDirty();
  static std::uint64_t framesRendered();

 private:
  // An object a dispatch reaches, and the reference that keeps it alive until it ends.
  struct Held {
    DisplayObject* object;
    std::shared_ptr<EventDispatcher> keep;
  };
  static std::vector<Held> hold(DisplayObject* target);
  void updateHover(double x, double y);
  void dispatchMouse(const char* type, DisplayObject* target, double x, double y);

  int stageWidth_, stageHeight_;
  double frameRate_;
  std::uint32_t color_;
  std::string scaleMode_ = StageScaleMode::SHOW_ALL;
  std::string align_;
  std::weak_ptr<EventDispatcher> hovered_;
  std::weak_ptr<EventDispatcher> pressed_;
  bool buttonDown_ = false;
};

}  // namespace fw
