#pragma once
// Adapts a handler of mouse events to the framework's listener type. The stage always
// delivers MouseEvents; an event dispatched by hand as a plain Event still reaches the
// handler, as a MouseEvent of the same type.
#include <functional>
#include <utility>

#include "framework/Event.h"
#include "framework/EventDispatcher.h"

namespace ui {

inline fw::Listener mouseListener(std::function<void(fw::MouseEvent&)> handler) {
  return [handler = std::move(handler)](fw::Event& e) {
    if (auto* me = dynamic_cast<fw::MouseEvent*>(&e)) {
      handler(*me);
      return;
    }
    fw::MouseEvent copy(e.type, e.bubbles, e.cancelable);
    copy.target = e.target;
    copy.currentTarget = e.currentTarget;
    handler(copy);
  };
}

}  // namespace ui
