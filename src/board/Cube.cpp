#include "Cube.h"

#include <cmath>
#include <memory>

#include "app/Assets.h"
#include "app/Main.h"
#include "utils/RandomNumber.h"

const std::array<int, 5> Cube::COLORS = {0xFF0000, 0x00FF00, 0x0000FF, 0xF0F0F0, 0x0F0F0F};

Cube::Cube() {
  // Halves round up; the recorded width, never the live window, decides the size.
  w = static_cast<int>(std::floor(Main::stageWidth / 13.0 + 0.5));
  rc = static_cast<int>(std::floor(Main::stageWidth / 80.0 + 0.5));
  repaint();
  // One shared picture over the square, stretched to the square's size whatever the
  // image's own size is. No smoothing: the picture is drawn at cube size anyway.
  auto picture = std::make_shared<fw::Bitmap>(Assets::getBitmapData("assets/cube.png"));
  picture->setWidth(width());
  picture->setHeight(height());
  addChild(picture);
}

void Cube::repaint() {
  graphics().clear();
  groupId = COLORS[static_cast<std::size_t>(RandomNumber::getRoundedNumber(0, 4))];
  graphics().beginFill(static_cast<std::uint32_t>(groupId), 0.9);
  graphics().drawRoundRect(0, 0, w, w, rc, rc);
  graphics().endFill();
}
