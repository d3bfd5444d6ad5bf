/*
 * calculateResize works out the size and resize applies it. The letter fit sets the source's
 * longer side to the box and the shorter side by the short-to-long ratio, clamping any side that
 * overflows; zoom then sets one side to the box again and derives the other.
 */
#include "Resizer.h"

std::string Resizer::MOD_LETTER = "letter";
std::string Resizer::MOD_ZOOM = "zoom";
std::string Resizer::MOD_FILL = "fill";

Resizer::Size Resizer::calculateResize(double sourceWidth, double sourceHeight,
                                       double targetWidth, double targetHeight,
                                       const std::optional<std::string>& mode) {
  const std::string m = mode.value_or(MOD_LETTER);
  const bool landscape = sourceWidth > sourceHeight;

  if (m == MOD_FILL) return {targetWidth, targetHeight};
  // Nothing to scale: an empty source has no ratio, and writing 0 to an empty sprite's
  // size leaves it alone.
  if (sourceWidth == 0 && sourceHeight == 0) return {0, 0};

  const double ratio = landscape ? sourceHeight / sourceWidth : sourceWidth / sourceHeight;
  // A square source fills the whole box in every mode.
  if (ratio == 1) return {targetWidth, targetHeight};

  double width, height;
  if (landscape) {
    width = targetWidth;
    height = targetWidth * ratio;
  } else {
    height = targetHeight;
    width = targetHeight * ratio;
  }
  // Source 400 by 500 into 300 by 800: height 800 gives width 640, which overflows, so width
  // becomes 300 and height 300 × 1.2 = 360.
  if (width > targetWidth) {
    width = targetWidth;
    height = targetWidth * (2 - ratio);
  }
  if (height > targetHeight) {
    height = targetHeight;
    width = targetHeight * (2 - ratio);
  }

  if (m == MOD_ZOOM) {
    // Source 1000 by 500 into 600 by 800: the letter fit gives 600 by 300, so zoom takes height
    // 800 and width 800 × 1.5 = 1200.
    if (targetHeight > height) {
      height = targetHeight;
      width = landscape ? targetHeight * (2 - ratio) : targetHeight * ratio;
    } else {
      width = targetWidth;
      height = sourceHeight > sourceWidth ? targetWidth * (2 - ratio) : targetWidth * ratio;
    }
  }
  return {width, height};
}

fw::Ptr<fw::Sprite> Resizer::resize(const fw::Ptr<fw::Sprite>& sprite, double width,
                                    double height, const std::optional<std::string>& mode) {
  Size s = calculateResize(sprite->width(), sprite->height(), width, height, mode);
  sprite->setWidth(s.width);
  sprite->setHeight(s.height);
  return sprite;
}

void Resizer::initStatics() {
  MOD_LETTER = "letter";
  MOD_ZOOM = "zoom";
  MOD_FILL = "fill";
}
