#pragma once
// One tile of the board: a rounded square in one of five colours under the shared cube
// picture, carrying its place on the grid and its colour group.
#include <array>

#include "framework/DisplayObject.h"

class Cube : public fw::Sprite {
 public:
  // The five colours a cube can take, in the order the random index picks them.
  static const std::array<int, 5> COLORS;

  // Sizes itself from the stage width recorded at start-up (Main::stageWidth).
  Cube();

  // A new random colour: stored in groupId and drawn at once.
  virtual void repaint();

  int cubeId = 0;    // grid place: row * 10 + column
  int groupId = 0;   // the colour itself (0xRRGGBB); equal values form a group
  int columnId = 0;  // cubeId % 10
  int rowId = 0;     // cubeId / 10
  int w = 0;         // side of the square, pixels
  int rc = 0;        // width and height of the corner ellipse, pixels
};
