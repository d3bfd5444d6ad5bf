#pragma once
// The clickable area laid over the game's pictures: a white rounded rectangle, 600 by 95,
// nearly transparent, a little more opaque while the pointer is over it or pressing on it.
// It has no click behaviour of its own: its owner adds the click listener.
#include "framework/DisplayObject.h"
#include "framework/Event.h"

class Button : public fw::Sprite {
 public:
  Button();

  virtual void over(fw::MouseEvent& e);
  virtual void out(fw::MouseEvent& e);
};
