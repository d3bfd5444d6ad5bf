#pragma once
// A short text drawn from pictures: the score label, then one digit picture per character,
// in a row starting at the label's right edge.
#include <string>

#include "framework/DisplayObject.h"

class ImageTextField : public fw::Sprite {
 public:
  ImageTextField();

  // Rebuilds the row of character pictures from "assets/numbers/<c>.png". A character with
  // no picture takes no room.
  virtual void setText(const std::string& text);

  fw::Ptr<fw::Sprite> numberSprite;
};
