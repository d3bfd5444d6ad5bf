#pragma once
// Events: plain data that names what happened and where it is being delivered.
#include <string>

namespace fw {

class EventDispatcher;

class Event {
 public:
  static constexpr const char* ADDED = "added";

  explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
      : type(std::move(type)), bubbles(bubbles), cancelable(cancelable) {}
  virtual ~Event() = default;

  std::string type;
  bool bubbles;
  bool cancelable;
  // The object the event was dispatched on (for mouse input: the object under the pointer).
  EventDispatcher* target = nullptr;
  // The object whose listener is running now.
  EventDispatcher* currentTarget = nullptr;
};

class MouseEvent : public Event {
 public:
  static constexpr const char* CLICK = "click";
  static constexpr const char* MOUSE_DOWN = "mouseDown";
  static constexpr const char* MOUSE_UP = "mouseUp";
  static constexpr const char* MOUSE_MOVE = "mouseMove";
  static constexpr const char* MOUSE_OVER = "mouseOver";
  static constexpr const char* MOUSE_OUT = "mouseOut";

  explicit MouseEvent(std::string type, bool bubbles = true, bool cancelable = false,
                      double localX = 0, double localY = 0)
      : Event(std::move(type), bubbles, cancelable), localX(localX), localY(localY) {}

  double localX;
  double localY;
  double stageX = 0;
  double stageY = 0;
  bool ctrlKey = false;
  bool altKey = false;
  bool shiftKey = false;
  bool commandKey = false;
  bool buttonDown = false;
  int delta = 0;
  int clickCount = 0;
};

class TimerEvent : public Event {
 public:
  static constexpr const char* TIMER = "timer";
  static constexpr const char* TIMER_COMPLETE = "timerComplete";
  using Event::Event;
};

}  // namespace fw
