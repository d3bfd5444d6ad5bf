#pragma once
// Scales a sprite to a box: "fill" takes the box exactly, "letter" fits one side to the
// box and keeps the other inside it, "zoom" fixes the side that the letter fit leaves
// short. Where a step derives the source's longer side it multiplies by (2 - ratio)
// rather than dividing by the ratio, so the proportions hold only in part; the game's
// pictures are drawn for the sizes this gives.
#include <optional>
#include <string>

#include "framework/DisplayObject.h"

class Resizer {
 public:
  static std::string MOD_LETTER;
  static std::string MOD_ZOOM;
  static std::string MOD_FILL;

  struct Size {
    double width;
    double height;
  };

  // A missing mode (std::nullopt) is "letter"; any text but "fill" and "zoom" (compared
  // exactly, case included) is the letter fit too. A 0 by 0 source has no proportions and
  // gives 0 by 0.
  static Size calculateResize(double sourceWidth, double sourceHeight, double targetWidth,
                              double targetHeight,
                              const std::optional<std::string>& mode = std::nullopt);

  // Sets the sprite's width, then its height, from its displayed size by the mode; does not
  // move it. Returns the same sprite.
  static fw::Ptr<fw::Sprite> resize(const fw::Ptr<fw::Sprite>& sprite, double width,
                                    double height,
                                    const std::optional<std::string>& mode = std::nullopt);

  static void initStatics();
};
